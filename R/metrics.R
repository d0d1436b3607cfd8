#' How well a labelling matches a reference, pair by pair
#'
#' Scores `labels_a`, a system's output or a clustering, against
#' `labels_b`, the reference or gold standard, by the pairs of items: a pair
#' that `labels_a` puts together is a true positive when `labels_b` puts it
#' together too (`both` in [pair_counts()]) and a false positive when
#' `labels_b` splits it (`sg`); a pair that `labels_b` puts together and
#' `labels_a` splits is a false negative (`gs`). Time and memory grow with the
#' number of items, not with the number of pairs. A long count stops at
#' Ctrl-C.
#'
#' With the counts `both`, `gs`, `sg` and `neither` of [pair_counts()]:
#'
#' * `precision` = both / (both + sg);
#' * `recall` = both / (both + gs);
#' * `f1` = 2 both / (2 both + gs + sg), the harmonic mean of precision and
#'   recall;
#' * `rand` = (both + neither) / (both + gs + sg + neither), the share of
#'   pairs on which the labellings agree;
#' * `adjusted_rand`, the adjusted Rand index of Hubert and Arabie (1985):
#'   the Rand index corrected for the agreement expected by chance, 1 for
#'   identical labellings, near 0 for unrelated ones, and negative below
#'   chance; 2 (both neither - gs sg) / ((both + gs)(gs + neither) +
#'   (both + sg)(sg + neither));
#' * `fowlkes_mallows` = both / sqrt((both + sg)(both + gs)), the geometric
#'   mean of precision and recall;
#' * `jaccard` = both / (both + gs + sg).
#'
#' Where a formula has no value, the degenerate cases are those of
#' scikit-learn's `rand_score()`, `adjusted_rand_score()` and
#' `fowlkes_mallows_score()`: with fewer than two items `rand` is 1; when no
#' pair is discordant (identical partitions, fewer than two items)
#' `adjusted_rand` is 1; when no pair is together in both labellings
#' `fowlkes_mallows` is 0. `precision`, `recall`, `f1` and `jaccard` are
#' `NA` when their denominator is 0.
#'
#' The adjusted Rand index is a small difference of products of counts of
#' pairs that reach 10^18 for 10^9 items, past the 2^53 up to which doubles
#' hold whole numbers exactly; the counts and both products are kept exact in
#' 64-bit and 128-bit integers, so the index is accurate to the last digits of
#' a double for any number of items.
#'
#' `labels_a` may also be the cells of [label_cells()] or
#' [as_label_cells()], with `labels_b` missing, which gives the scores of
#' the labellings the cells were counted from.
#' `na` is then the mode the cells were counted with; another is refused.
#'
#' @inheritParams gs_pairs
#' @return A named double vector of class `kelto_pair_metrics`:
#'   `precision`, `recall`, `f1`, `rand`, `adjusted_rand`, `fowlkes_mallows`,
#'   `jaccard`. `as.data.frame()` gives them as a data frame of one row; with
#'   the generics package installed, `tidy()` and `glance()` (of generics,
#'   or of broom) give that row as a tibble when tibble is installed.
#' @seealso [pair_counts()] for the counts, [label_errors()] for the labels
#'   behind the discordant pairs.
#' @export
#' @examples
#' # A system's output against the gold standard: one false merge (items 3
#' # and 4) and two missed links (items 1 and 3, 2 and 3).
#' pair_metrics(c(1, 1, 2, 2), c(5, 5, 5, 7))
#'
#' # Hierarchical clusters of the iris flowers against their species
#' clusters <- cutree(hclust(dist(iris[1:4]), "average"), k = 3)
#' round(pair_metrics(clusters, iris$Species), 4)
pair_metrics <- function(labels_a, labels_b, na = "label") {
  fn <- "pair_metrics"
  if (missing(labels_b)) {
    metrics <- pair_metrics_of(contingency(cells_argument(labels_a, fn, if (!missing(na)) na), fn = fn), fn)
  } else {
    labels <- prepared_labels(labels_a, labels_b, na, fn, native = TRUE)
    metrics <- native(fn, .Call(`_kelto_pair_metrics`, labels$a, labels$b))
  }
  structure(metrics, class = "kelto_pair_metrics")
}

#' @export
print.kelto_pair_metrics <- function(x, ...) {
  print(unclass(x), ...)
  invisible(x)
}

#' @export
as.data.frame.kelto_pair_metrics <- as.data.frame.kelto_pair_counts
