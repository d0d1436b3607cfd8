#' How well a labelling matches a reference, item by item and cluster by
#' cluster
#'
#' Scores `labels_a`, a system's output or a clustering, against `labels_b`,
#' the reference, by measures that weigh each item once (B-cubed) or each
#' cluster once (cluster-level), where the measures of [pair_metrics()]
#' weigh large clusters by the square of their size. Computed from the
#' cells of [label_cells()], in time linear in the number of items.
#'
#' With `n` items, `|c|` the items of a cell (items with label `i` of
#' `labels_a` and `j` of `labels_b`), `|a(c)|` those of its label of
#' `labels_a` and `|b(c)|` those of its label of `labels_b`:
#'
#' * `bcubed_precision` = (1 / n) sum over cells of |c|^2 / |a(c)|: the mean
#'   over items of the share of the item's cluster in `labels_a` that shares
#'   its reference label;
#' * `bcubed_recall` = (1 / n) sum over cells of |c|^2 / |b(c)|: the mean over
#'   items of the share of its reference cluster that `labels_a` keeps with
#'   it;
#' * `bcubed_f1`: their harmonic mean, 2 P R / (P + R);
#' * `cluster_precision`: the share of the clusters of `labels_a` that are
#'   exactly a cluster of `labels_b` (same items, no more, no fewer);
#' * `cluster_recall`: the share of the clusters of `labels_b` that are
#'   exactly a cluster of `labels_a`;
#' * `cluster_f1`: their harmonic mean.
#'
#' A mean or share over nothing (no items, no clusters) is `NA`; an F1 is 0
#' when precision and recall are both 0, and `NA` when either is `NA`.
#' Cluster-level measures ignore near misses: a cluster that lacks one item
#' of its reference counts as wholly wrong.
#'
#' `labels_a` may also be the cells of [label_cells()] or
#' [as_label_cells()], with `labels_b` missing.
#' `na` is then the mode the cells were counted with; another is refused.
#'
#' @inheritParams gs_pairs
#' @return A named double vector of class `kelto_cluster_metrics`:
#'   `bcubed_precision`, `bcubed_recall`, `bcubed_f1`, `cluster_precision`,
#'   `cluster_recall`, `cluster_f1`. It prints as a short table, and
#'   `as.data.frame()` gives it as one row.
#' @references
#' Bagga, A. and Baldwin, B. (1998). Algorithms for scoring coreference
#' chains. In *Proceedings of the First International Conference on Language
#' Resources and Evaluation Workshop on Linguistic Coreference*, 563-566.
#'
#' Amigó, E., Gonzalo, J., Artiles, J. and Verdejo, F. (2009). A comparison of
#' extrinsic clustering evaluation metrics based on formal constraints.
#' *Information Retrieval* 12(4), 461-486.
#' @seealso [pair_metrics()] for the measures over pairs, [label_cells()]
#'   for the cells.
#' @export
#' @examples
#' # One system cluster joins two gold clusters: B-cubed precision falls,
#' # and the joined cluster and both gold clusters it swallows count wrong.
#' cluster_metrics(c(1, 1, 1, 2), c(1, 1, 2, 3))
#'
#' set.seed(1)
#' clusters <- kmeans(iris[1:4], centers = 3, nstart = 10)$cluster
#' cluster_metrics(clusters, iris$Species)
#' as.data.frame(cluster_metrics(clusters, iris$Species))
cluster_metrics <- function(labels_a, labels_b, na = "label") {
  fn <- "cluster_metrics"
  sums <- if (missing(labels_b)) {
    cluster_sums_of_cells(cells_argument(labels_a, fn, if (!missing(na)) na), fn)
  } else {
    labels <- prepared_labels(labels_a, labels_b, na, fn, native = TRUE)
    as.list(native(fn, .Call(`_kelto_cluster_sums`, labels$a, labels$b)))
  }
  cluster_metrics_of(sums)
}

# What the native _kelto_cluster_sums gives, from a table of cells. The
# squared shares are summed exactly, so that cells in any order, or added
# up from parts, give the same digits as the labels.
cluster_sums_of_cells <- function(cells, fn) {
  table <- contingency_of_cells(cells, fn)
  n <- table$n
  size_a <- table$items_a[table$a]
  size_b <- table$items_b[table$b]
  list(
    items = sum(n),
    labels_a = length(table$items_a),
    labels_b = length(table$items_b),
    exact = sum(n == size_a & n == size_b),
    shares_a = native(fn, .Call(`_kelto_squared_shares`, n, size_a)),
    shares_b = native(fn, .Call(`_kelto_squared_shares`, n, size_b))
  )
}

cluster_metrics_of <- function(sums) {
  mean_share <- function(shares) if (sums$items == 0) NA_real_ else shares / sums$items
  share_of <- function(labels) if (labels == 0) NA_real_ else sums$exact / labels
  bcubed_precision <- mean_share(sums$shares_a)
  bcubed_recall <- mean_share(sums$shares_b)
  cluster_precision <- share_of(sums$labels_a)
  cluster_recall <- share_of(sums$labels_b)
  structure(
    c(
      bcubed_precision = bcubed_precision,
      bcubed_recall = bcubed_recall,
      bcubed_f1 = harmonic_mean(bcubed_precision, bcubed_recall),
      cluster_precision = cluster_precision,
      cluster_recall = cluster_recall,
      cluster_f1 = harmonic_mean(cluster_precision, cluster_recall)
    ),
    class = "kelto_cluster_metrics"
  )
}

harmonic_mean <- function(precision, recall) {
  if (is.na(precision) || is.na(recall)) {
    return(NA_real_)
  }
  if (precision + recall == 0) 0 else 2 * precision * recall / (precision + recall)
}

#' @export
format.kelto_cluster_metrics <- function(x, digits = 4, ...) {
  values <- unclass(x)
  formatted <- ifelse(is.na(values), "NA", formatC(values, format = "f", digits = digits))
  stats::setNames(formatted, names(values))
}

#' @export
print.kelto_cluster_metrics <- function(x, digits = 4, ...) {
  values <- format(x, digits = digits)
  shown <- matrix(
    values, nrow = 2, byrow = TRUE,
    dimnames = list(c("B-cubed", "cluster"), c("precision", "recall", "f1"))
  )
  cat("<kelto_cluster_metrics>\n")
  print(shown, quote = FALSE, right = TRUE)
  invisible(x)
}

#' @export
as.data.frame.kelto_cluster_metrics <- function(x, row.names = NULL, optional = FALSE, ...) {
  as.data.frame.kelto_pair_counts(x, row.names = row.names, optional = optional, ...)
}
