#' kelto: pairs of items on which two labellings disagree
#'
#' Two labellings of the same items agree on a pair of items when both put
#' the pair together or both split it. Throughout the package `labels_a` is
#' the labelling being evaluated (a system's output, a clustering) and
#' `labels_b` the reference (a gold standard), in that order.
#'
#' * [pair_metrics()] scores `labels_a` against `labels_b`: precision,
#'   recall, F1, the Rand and adjusted Rand indices, Fowlkes-Mallows and
#'   Jaccard, over pairs of items.
#' * [information_metrics()] scores it by information: entropies, mutual
#'   information, NMI, AMI, variation of information, homogeneity,
#'   completeness and V-measure.
#' * [label_errors()] tells which labels of either labelling the discordant
#'   pairs come from.
#' * [gs_pairs()] lists the pairs the reference joins and `labels_a` splits
#'   (missed links), [sg_pairs()] the pairs `labels_a` joins and the reference
#'   splits (false merges), for labels of any atomic type or data frames of
#'   them; [both_pairs()] the pairs both put together (the agreeing pairs).
#' * [pair_counts()] counts the four kinds of pairs without listing any.
#' * [pairs_chunked()] lists any number of pairs in chunks, and
#'   [sample_pairs()] draws some at random without listing the rest.
#' * [labels_from_links()] makes clusters of linked pairs of items, to score
#'   a matcher's predicted links.
#' * [get_threads()] and [set_threads()] tell and set how many threads a
#'   listing uses.
#' * [generate_gs_pairs_int()] and [generate_sg_pairs_int()] are the native
#'   routines behind the listings, on integer labels.
#'
#' Every function but the native routines takes `na` to say how missing
#' labels count. The vignette `vignette("clustering-errors", "kelto")` walks
#' through the evaluation of a clustering.
#'
#' @section Progress:
#' In interactive sessions with cli installed, a listing, a count or a score
#' whose native work runs past two seconds shows a cli spinner with the time
#' elapsed, until it returns; [pairs_chunked()] shows a bar of the rows
#' listed instead. Both are drawn from R's thread while the work looks for
#' Ctrl-C, never from the threads of the work. `options(kelto.progress =
#' FALSE)` turns them off; batch runs never show them.
#'
#' @section Errors:
#' Every error that kelto's functions raise is a condition of class
#' `c("kelto_error_<what>", "kelto_error", "error", "condition")` whose call
#' is the function called, as in "Error in gs_pairs() : ...", so that a
#' caller can catch it by class. `<what>` is one of
#' * `labels`: `labels_a` or `labels_b` is not an atomic vector or a data
#'   frame of them, or is a matrix or an array, a column of a data frame is
#'   not an atomic vector or does not hold one label per row, or there are
#'   2^31 labels or more;
#' * `lengths`: `labels_a` and `labels_b` have different lengths;
#' * `na`, `order`, `kind`: the argument is not one of its choices;
#' * `one_based`: the argument is not a plain `TRUE` or `FALSE`;
#' * `shard`, `part`, `k`, `size`, `chunk_size`, `positions`: the argument
#'   is not whole numbers in its range, `size` is more than the rows of the
#'   listing, or `positions` is not one ascending position per item. A
#'   `bit64::integer64` is read by its value; other numbers with a class (a
#'   `Date`, a `difftime`), and matrices, are refused;
#' * `callback`: the argument is not a function, or one that can take
#'   neither the chunk nor the chunk and its first row;
#' * `links`, `n`: the links of [labels_from_links()] are not a matrix or a
#'   data frame of two numeric columns of positions from 1 to `n` (the
#'   message names the first row that is not), or `n` is not a whole number
#'   from 0 to 2,147,483,647;
#' * `threads`: `threads` of [set_threads()] or the option `kelto.threads`
#'   is neither `NULL` nor a whole number, at least 1; every function that
#'   reads the option refuses the same values;
#' * `cells`: the table of cells given to [as_label_cells()] or to a score
#'   lacks a side or `n`, holds `NA` labels or counts, counts that are not
#'   non-negative whole numbers, or more than 2^53 items in all; or
#'   `labels_b` is missing and `labels_a` is no table of cells;
#' * `native`: the native code failed (more pairs than a matrix holds,
#'   memory that cannot be allocated); the message and the classes are the
#'   native code's, after `"kelto_error_native"` and `"kelto_error"`.
#'
#' The native routines [generate_gs_pairs_int()] and
#' [generate_sg_pairs_int()] raise Rcpp's conditions instead, such as
#' `Rcpp::not_compatible`.
#'
#' @examples
#' # Hierarchical clusters of the US states' 1975 statistics against the
#' # census regions
#' clusters <- cutree(hclust(dist(scale(state.x77))), k = 4)
#' pair_metrics(clusters, state.region)
#' label_errors(clusters, state.region)$a
#' head(sg_pairs(clusters, state.region))
#'
#' # Errors are caught by class
#' tryCatch(gs_pairs(1:3, 1:4), kelto_error_lengths = conditionMessage)
#' @useDynLib kelto, .registration = TRUE
#' @importFrom Rcpp evalCpp
"_PACKAGE"
