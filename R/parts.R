#' The part of each item, by a fixed hash of its label
#'
#' Splits items into `k` parts by their labels: items with the same label
#' are always in the same part, so that the pairs of [gs_pairs()] (grouped
#' by `labels_b`) or of [sg_pairs()] (grouped by `labels_a`) of the items
#' of one part never involve an item of another. Each part can then be
#' listed on its own, by a worker that holds only its own items, with
#' `part = c(i, k)` or with `positions = p` for the items' global positions.
#'
#' The part of a label depends on its value alone: it is the same on every
#' platform, version of kelto and number of threads, and for labels that
#' kelto treats as equal (`0` and `-0`, every `NaN`, a string in latin1 and
#' in UTF-8, an integer64 by its value). A factor's label is its level's
#' string, so a factor and its `as.character()` are split alike, and whole
#' doubles are split as the integers they hold.
#'
#' @section The hash:
#' The part of a label of hash `H` (an unsigned 64-bit integer) is
#' `H %% k + 1`. With `mix()` the output function of splitmix64 (`z` plus
#' `0x9E3779B97F4A7C15`, then `z ^ (z >> 30)` times `0xBF58476D1CE4E5B9`,
#' `z ^ (z >> 27)` times `0x94D049BB133111EB`, and `z ^ (z >> 31)`, modulo
#' 2^64), `H` is:
#' * for `NA` of any type: `mix(0x8000000000000000)`, the hash of the
#'   integer -2^63;
#' * for an integer, a logical (`FALSE` 0, `TRUE` 1), a raw byte, an
#'   integer64, or a double that is a whole number from -2^63 to below
#'   2^63: `mix(v)` of the value as a two's complement 64-bit integer;
#' * for any other double: `mix()` of its IEEE 754 bits, every `NaN` as
#'   `0x7FF8000000000000`;
#' * for a string: `h = L`, its number of UTF-8 bytes, then
#'   `h = mix(h ^ w)` for each word `w` of 8 bytes read little-endian (the
#'   last padded with zero bytes), and `H = mix(h)`;
#' * for a combination of `m` values (the two parts of a complex number, a
#'   row of a data frame, `NA` in a column being a value of its column):
#'   `h = m`, then `h = mix(h ^ H(value))` for each value in turn; a complex
#'   number with an `NA` part is `NA`.
#'
#' A database can compute the same parts, so that items are split before
#' they are sent anywhere.
#'
#' @param labels The labels of the items, as `labels_a` of [gs_pairs()]: an
#'   atomic vector or a data frame of them.
#' @param k The number of parts, a whole number from 1 to 2,147,483,647.
#' @return An integer vector, the part (1 to `k`) of each item.
#' @seealso The `part` argument of [gs_pairs()], [sg_pairs()],
#'   [pairs_chunked()] and [sample_pairs()].
#' @export
#' @examples
#' system <- c("x", "x", "y", "y", "z")
#' gold <- c(5, 5, 5, 7, 7)
#' label_parts(gold, 2)
#'
#' # Each part listed alone, with the positions of the whole input
#' parts <- label_parts(gold, 2)
#' by_part <- lapply(1:2, function(i) {
#'   items <- which(parts == i)
#'   gs_pairs(system[items], gold[items], positions = items)
#' })
#' by_part
#' # The same as part = c(i, 2), and together the whole listing
#' identical(by_part[[1]], gs_pairs(system, gold, part = c(1, 2)))
label_parts <- function(labels, k) {
  fn <- "label_parts"
  check_labels(labels, "labels", fn)
  k <- check_count(k, "k", 1, .Machine$integer.max, fn)
  native(fn, .Call(`_kelto_label_parts`, hashed_labels(labels), k))
}

# Atomic labels as they are, a data frame as the list of its columns.
hashed_labels <- function(labels) {
  if (is.data.frame(labels)) as.list(labels) else labels
}

# The items of part `part` = c(i, k) of a listing, for the listing functions:
# the labels of those items alone and their positions in the input (mapped
# through `positions` when given). NULL for no part.
part_of_listing <- function(labels_a, labels_b, kind, part, positions, fn) {
  grouping <- if (kind == "gs") labels_b else labels_a
  items <- part_items(grouping, part, fn)
  list(
    a = items_of(labels_a, items),
    b = items_of(labels_b, items),
    positions = if (is.null(positions)) items else positions[items]
  )
}

# The positions of the items whose label of `grouping` falls in part
# `part` = c(i, k).
part_items <- function(grouping, part, fn) {
  native(fn, .Call(`_kelto_part_items`, hashed_labels(grouping), part[[1]], part[[2]]))
}

# The labels of some items; a data frame's columns are taken one by one, so
# that no method of its class (a data.table's, say) reads the subscript.
items_of <- function(labels, items) {
  if (!is.data.frame(labels)) {
    return(labels[items])
  }
  columns <- lapply(labels, function(column) column[items])
  structure(columns, class = "data.frame", row.names = .set_row_names(length(items)))
}

# The labels and positions a listing works on: those of the whole input, or
# of part `part` alone, with the positions to report for their items (NULL
# for their own).
listed_items <- function(labels_a, labels_b, kind, part, positions, fn) {
  part <- check_part(part, fn)
  if (is.null(part) && is.null(positions)) {
    return(list(a = labels_a, b = labels_b, positions = NULL))
  }
  items <- check_labels(labels_a, "labels_a", fn)
  check_same_length(items, check_labels(labels_b, "labels_b", fn), fn)
  positions <- check_positions(positions, items, fn)
  if (is.null(part)) {
    return(list(a = labels_a, b = labels_b, positions = positions))
  }
  part_of_listing(labels_a, labels_b, kind, part, positions, fn)
}

# The rows of a listing of local 0-based positions, as `positions`.
mapped_pairs <- function(pairs, positions, one_based, fn) {
  if (is.null(positions)) {
    return(pairs)
  }
  native(fn, .Call(`_kelto_mapped_pairs`, pairs, positions, one_based))
}
