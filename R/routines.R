#' List the gs and sg pairs of two integer labellings: together only in the gold standard, or only in the system's output
#'
#' The native routines behind [gs_pairs()] and [sg_pairs()].
#' `generate_gs_pairs_int()` lists the pairs of items that carry the same
#' label in `labels_b` and different labels in `labels_a`;
#' `generate_sg_pairs_int()` lists the pairs that carry the same label in
#' `labels_a` and different labels in `labels_b`. With `labels_a` the
#' labelling being evaluated (a system's output) and `labels_b` the
#' reference (a gold standard), as everywhere in kelto, the gs pairs are the
#' missed links and the sg pairs the false merges.
#'
#' Item `k` is position `k` of both vectors. `NA` is an ordinary label: two
#' `NA`s are equal and `NA` differs from every other label.
#'
#' Rows come group by group, ascending within a group. The groups follow a
#' fixed hash order of the grouping labels (the iteration order of the GNU
#' C++ library's `std::unordered_map`, reproduced on every platform), not
#' the sorted order of the labels.
#'
#' The labels that are compared within a group may be shorter than the
#' grouping labels: every read past their end gives the warning
#' "subscript out of bounds (index i >= vector size n)" and compares as `NA`,
#' as `x[i]` does in R. Extra compared labels past the end of the grouping
#' labels are ignored.
#'
#' The routines run on R's thread alone and cannot be interrupted once
#' started. `gs_pairs(labels_a, labels_b, one_based = FALSE, order = "group")`
#' (and likewise `sg_pairs()`) returns the same matrix for integer labels,
#' written on every core (see [set_threads()]) and stopped by Ctrl-C.
#'
#' @param labels_a,labels_b Integer vectors of labels (factors are used by
#'   their codes). Logical, double, complex and raw vectors are coerced to
#'   integer by R's own rules, so fractions are truncated; use [gs_pairs()]
#'   to compare labels of other types by value. Other types are an error of
#'   class `Rcpp::not_compatible`.
#' @return An integer matrix with two columns and one row per pair, holding
#'   the 0-based positions of its two items, the smaller one first. Its only
#'   attribute is `dim`. More than 2,147,483,647 pairs are an error: count
#'   them with [pair_counts()] instead.
#' @seealso [gs_pairs()] for labels of any type and 1-based positions,
#'   [pair_counts()] for the numbers of pairs.
#' @export
#' @examples
#' # Rows (0, 2) and (1, 2): items 0, 1 and 2 share label 5 in the second
#' # labelling, but item 2 is apart from items 0 and 1 in the first.
#' generate_gs_pairs_int(c(1L, 1L, 2L, 2L), c(5L, 5L, 5L, 7L))
#'
#' # Row (2, 3): items 2 and 3 share label 2 in the first labelling only.
#' generate_sg_pairs_int(c(1L, 1L, 2L, 2L), c(5L, 5L, 5L, 7L))
generate_gs_pairs_int <- function(labels_a, labels_b) {
  .Call(`_kelto_generate_gs_pairs_int`, labels_a, labels_b)
}

#' @rdname generate_gs_pairs_int
#' @export
generate_sg_pairs_int <- function(labels_a, labels_b) {
  .Call(`_kelto_generate_sg_pairs_int`, labels_a, labels_b)
}
