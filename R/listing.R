#' Pairs of items that two labellings treat differently
#'
#' `labels_a` is the labelling being evaluated (a system's output, a
#' clustering) and `labels_b` the reference (a gold standard).
#' `gs_pairs()` lists the pairs of items that `labels_b` puts together and
#' `labels_a` splits: the links the system missed, its false negatives.
#' `sg_pairs()` lists the pairs that `labels_a` puts together and `labels_b`
#' splits: the system's false merges, its false positives.
#'
#' Two items share a label when their values are identical: integer and
#' factor labels are compared as they are, other atomic vectors by value, so
#' that `1.5` and `1.7` are different labels and `NA` equals `NA`. Rows come
#' group by group (see [generate_gs_pairs_int()] for the order); for
#' integer and factor labels the matrix is the one that
#' [generate_gs_pairs_int()] and [generate_sg_pairs_int()] return.
#'
#' @param labels_a The labelling being evaluated (a system's output, a
#'   clustering); element `k` is the label of item `k`. An atomic vector
#'   (integer, factor, double, character, logical, complex or raw), or a
#'   data frame (a tibble too) of such columns, whose rows' combinations of
#'   values are the labels; NA in any column makes a row's label NA.
#' @param labels_b The reference (a gold standard), of the same kind and
#'   length as `labels_a`.
#' @param na How missing labels count: `"label"` (the default) makes `NA` an
#'   ordinary label, shared by all the items that carry it (`NaN` is another
#'   label); `"singleton"` makes every item whose label is `NA` or `NaN` a
#'   label of its own in that labelling; `"drop"` leaves out every pair that
#'   involves an item with `NA` or `NaN` in either labelling, so that counts
#'   and scores cover the other items only (positions still refer to the
#'   items as given).
#' @param one_based `FALSE` for 0-based positions, `TRUE` for 1-based ones
#'   that index R vectors directly.
#' @return An integer matrix with two columns, `first` and `second`, and one
#'   row per pair, holding the positions of its two items, the smaller one
#'   first.
#' @seealso [pair_counts()] to count the pairs without listing them.
#' @export
#' @examples
#' system <- c("x", "x", "y", "y")
#' gold <- c(5, 5, 5, 7)
#' gs_pairs(system, gold, one_based = TRUE) # missed: items 1 and 3, 2 and 3
#' sg_pairs(system, gold, one_based = TRUE) # wrongly merged: items 3 and 4
#'
#' # Flowers of one species that k-means puts in different clusters
#' set.seed(1)
#' clusters <- kmeans(iris[1:4], 3)$cluster
#' missed <- gs_pairs(clusters, iris$Species, one_based = TRUE)
#' nrow(missed)
#' head(missed)
#'
#' # Two unknown species: their flowers are not missed links of each other
#' species <- replace(iris$Species, c(1, 2), NA)
#' nrow(gs_pairs(clusters, species, na = "singleton"))
gs_pairs <- function(labels_a, labels_b, one_based = FALSE, na = "label") {
  check_flag(one_based, "one_based")
  labels <- prepared_labels(labels_a, labels_b, na)
  pairs <- .Call(`_kelto_generate_gs_pairs_int`, labels$a, labels$b)
  item_pairs(pairs, labels$kept, one_based)
}

#' @rdname gs_pairs
#' @export
sg_pairs <- function(labels_a, labels_b, one_based = FALSE, na = "label") {
  check_flag(one_based, "one_based")
  labels <- prepared_labels(labels_a, labels_b, na)
  pairs <- .Call(`_kelto_generate_sg_pairs_int`, labels$a, labels$b)
  item_pairs(pairs, labels$kept, one_based)
}
