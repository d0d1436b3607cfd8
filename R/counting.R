#' Count the pairs on which two labellings agree and disagree
#'
#' Counts the pairs of items by what the two labellings say of them, without
#' listing any pair: time and memory grow with the number of items, not with
#' the number of pairs. A long count stops at Ctrl-C.
#'
#' `labels_a` may also be the cells of [label_cells()] or
#' [as_label_cells()], with `labels_b` missing: the counts are then those of
#' the labellings the cells were counted from, exact in 64-bit integers for
#' up to 2^32 items in all (more are refused).
#' `na` is then the mode the cells were counted with; another is refused.
#'
#' @inheritParams gs_pairs
#' @return A named double vector of class `kelto_pair_counts`, printed as
#'   whole numbers:
#'   * `both`: pairs that share a label in both labellings, the true
#'     positives of `labels_a` against the reference `labels_b`;
#'   * `gs`: pairs that share a label in `labels_b` only, the rows of
#'     [gs_pairs()]: missed links, false negatives;
#'   * `sg`: pairs that share a label in `labels_a` only, the rows of
#'     [sg_pairs()]: false merges, false positives;
#'   * `neither`: pairs that differ in both.
#'
#'   They sum to `n * (n - 1) / 2` for `n` items (the items kept, under
#'   `na = "drop"`). Counts above 2^53 (more than about 134 million items)
#'   are rounded to the nearest double. `as.data.frame()` gives them as a
#'   data frame of one row with these four columns; with the generics
#'   package installed, `tidy()` and `glance()` (of generics, or of broom)
#'   give that row as a tibble when tibble is installed.
#' @seealso [pair_metrics()] for precision, recall and the Rand indices.
#' @export
#' @examples
#' # A system's output against the gold standard
#' pair_counts(c(1, 1, 2, 2), c(5, 5, 5, 7))
#'
#' # k-means clusters of the iris flowers against their species
#' set.seed(1)
#' counts <- pair_counts(kmeans(iris[1:4], 3)$cluster, iris$Species)
#' counts
#' counts[["both"]] / (counts[["both"]] + counts[["sg"]]) # precision
#'
#' # A table of the counts, one row per number of clusters
#' do.call(rbind, lapply(2:4, function(k) {
#'   cbind(k = k, as.data.frame(pair_counts(kmeans(iris[1:4], k)$cluster, iris$Species)))
#' }))
pair_counts <- function(labels_a, labels_b, na = "label") {
  fn <- "pair_counts"
  if (missing(labels_b)) {
    counts <- pair_counts_of(contingency(cells_argument(labels_a, fn, if (!missing(na)) na), fn = fn), fn)
  } else {
    labels <- prepared_labels(labels_a, labels_b, na, fn, native = TRUE)
    counts <- native(fn, .Call(`_kelto_pair_counts`, labels$a, labels$b))
  }
  structure(counts, class = "kelto_pair_counts")
}

#' @export
print.kelto_pair_counts <- function(x, ...) {
  counts <- unclass(x)
  if (all(counts == round(counts))) {
    print(format(counts, scientific = FALSE, big.mark = ","), quote = FALSE, ...)
  } else {
    print(counts, ...)
  }
  invisible(x)
}

#' @export
as.data.frame.kelto_pair_counts <- function(x, row.names = NULL, optional = FALSE, ...) {
  as.data.frame(as.list(unclass(x)), row.names = row.names, optional = optional, ...)
}
