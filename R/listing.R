#' Pairs of items that two labellings treat differently
#'
#' `gs_pairs()` lists the pairs of items that `labels_b` puts together and
#' `labels_a` splits; `sg_pairs()` lists the pairs that `labels_a` puts
#' together and `labels_b` splits. With `labels_a` a system's output and
#' `labels_b` a gold standard, `gs_pairs()` are the pairs the system missed
#' and `sg_pairs()` the pairs it joined wrongly.
#'
#' Two items share a label when their values are identical: integer and
#' factor labels are compared as they are, other atomic vectors by value, so
#' that `1.5` and `1.7` are different labels and `NA` equals `NA`. Rows come
#' group by group (see [generate_gs_pairs_int()] for the order); for
#' integer and factor labels the matrix is the one that
#' [generate_gs_pairs_int()] and [generate_sg_pairs_int()] return.
#'
#' @param labels_a,labels_b Atomic vectors of the same length: integer,
#'   factor, double, character, logical, complex or raw. Element `k` of each
#'   is the label of item `k`.
#' @param one_based `FALSE` for 0-based positions, `TRUE` for 1-based ones
#'   that index R vectors directly.
#' @return An integer matrix with two columns and one row per pair, holding
#'   the positions of its two items, the smaller one first.
#' @seealso [pair_counts()] to count the pairs without listing them.
#' @export
#' @examples
#' gs_pairs(c("x", "x", "y", "y"), c(5, 5, 5, 7), one_based = TRUE)
#' sg_pairs(c("x", "x", "y", "y"), c(5, 5, 5, 7), one_based = TRUE)
#'
#' # Flowers of one species that k-means puts in different clusters
#' set.seed(1)
#' clusters <- kmeans(iris[1:4], 3)$cluster
#' split_species <- sg_pairs(iris$Species, clusters, one_based = TRUE)
#' nrow(split_species)
#' head(split_species)
gs_pairs <- function(labels_a, labels_b, one_based = FALSE) {
  check_flag(one_based, "one_based")
  labels <- label_codes(labels_a, labels_b)
  pairs <- .Call(`_kelto_generate_gs_pairs_int`, labels$a, labels$b)
  if (one_based) pairs + 1L else pairs
}

#' @rdname gs_pairs
#' @export
sg_pairs <- function(labels_a, labels_b, one_based = FALSE) {
  check_flag(one_based, "one_based")
  labels <- label_codes(labels_a, labels_b)
  pairs <- .Call(`_kelto_generate_sg_pairs_int`, labels$a, labels$b)
  if (one_based) pairs + 1L else pairs
}
