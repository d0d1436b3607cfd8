#' Count the pairs on which two labellings agree and disagree
#'
#' Counts the pairs of items by what the two labellings say of them, without
#' listing any pair: time and memory grow with the number of items, not with
#' the number of pairs.
#'
#' @inheritParams gs_pairs
#' @return A named double vector:
#'   * `both`: pairs that share a label in both labellings;
#'   * `gs`: pairs that share a label in `labels_b` only, the rows of
#'     [gs_pairs()];
#'   * `sg`: pairs that share a label in `labels_a` only, the rows of
#'     [sg_pairs()];
#'   * `neither`: pairs that differ in both.
#'
#'   They sum to `n * (n - 1) / 2` for `n` items. Counts above 2^53 (more
#'   than about 134 million items) are rounded to the nearest double.
#' @export
#' @examples
#' pair_counts(c(1, 1, 2, 2), c(5, 5, 5, 7))
#'
#' # The Rand index of k-means clusters against the iris species
#' set.seed(1)
#' counts <- pair_counts(iris$Species, kmeans(iris[1:4], 3)$cluster)
#' counts
#' unname((counts["both"] + counts["neither"]) / sum(counts))
pair_counts <- function(labels_a, labels_b) {
  labels <- label_codes(labels_a, labels_b)
  .Call(`_kelto_pair_counts_int`, labels$a, labels$b)
}
