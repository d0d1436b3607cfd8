#' kelto: pairs of items on which two labellings disagree
#'
#' Two labellings of the same items (two clusterings, or a system's output
#' and a gold standard) agree on a pair of items when both put the pair
#' together or both split it. kelto lists the pairs on which they disagree,
#' in either direction, and counts all four kinds of pairs.
#'
#' * [gs_pairs()] and [sg_pairs()] list the pairs one labelling puts together
#'   and the other splits, for labels of any atomic type.
#' * [pair_counts()] counts the four kinds of pairs without listing any.
#' * [pairs_chunked()] lists any number of pairs in chunks, and
#'   [sample_pairs()] draws some at random without listing the rest.
#' * [get_threads()] and [set_threads()] tell and set how many threads a
#'   listing uses.
#' * [generate_gs_pairs_int()] and [generate_sg_pairs_int()] are the native
#'   routines behind the listings, on integer labels.
#'
#' @keywords internal
#' @useDynLib kelto, .registration = TRUE
#' @importFrom Rcpp evalCpp
"_PACKAGE"
