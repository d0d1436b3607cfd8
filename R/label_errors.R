#' The labels behind the discordant pairs
#'
#' For every label of each labelling, how many pairs of its items the other
#' labelling splits, and into how many labels. With `labels_a` a system's
#' output and `labels_b` the gold standard, the rows of `a` at the top are
#' the clusters that merge what the gold standard keeps apart (their `split`
#' pairs are the false merges of [sg_pairs()]), and the rows of `b` at the
#' top are the gold labels the system scatters (the missed links of
#' [gs_pairs()]). Time grows linearly with the number of items.
#'
#' @inheritParams gs_pairs
#' @return A list of two data frames, `a` for the labels of `labels_a` and
#'   `b` for those of `labels_b`, one row per distinct label, with columns
#'   * `label`: the label as given (factor levels as a factor, character as
#'     character, numbers as numbers; for a data frame of labels, a data
#'     frame of its columns);
#'   * `items`: how many items carry it;
#'   * `pairs`: how many pairs of items share it;
#'   * `split`: how many of those pairs the other labelling splits; they sum
#'     to `sg` of [pair_counts()] in `a` and to `gs` in `b`;
#'   * `parts`: how many labels of the other labelling its items carry.
#'
#'   Rows are sorted by `split`, largest first, ties in order of first
#'   appearance. Under `na = "singleton"` every item with a missing label is
#'   a row of its own; under `na = "drop"` the rows count only the items
#'   labelled in both labellings, so a label all of whose items are dropped
#'   has no row.
#' @seealso [pair_metrics()] for the scores.
#' @export
#' @examples
#' # Which k-means clusters mix species, and which species are scattered?
#' set.seed(1)
#' clusters <- kmeans(iris[1:4], centers = 3, nstart = 10)$cluster
#' errors <- label_errors(clusters, iris$Species)
#' errors$a
#' errors$b
label_errors <- function(labels_a, labels_b, na = "label") {
  labels <- prepared_labels(labels_a, labels_b, na, "label_errors")
  a <- first_appearance_ids(labels$a)
  b <- first_appearance_ids(labels$b)
  cells <- label_cells(a$ids, b$ids)
  list(
    a = error_table(labels_a, labels$kept, a, cells$a, cells$items),
    b = error_table(labels_b, labels$kept, b, cells$b, cells$items)
  )
}

# Ids 1, 2, ... of the distinct codes in order of first appearance, and the
# first position of each.
first_appearance_ids <- function(codes) {
  first <- which(!duplicated(codes))
  list(ids = match(codes, codes[first]), first = first)
}

# The nonempty cells of the contingency of two labellings: the ids of both
# and the number of items, found as runs of a radix sort.
label_cells <- function(ids_a, ids_b) {
  items <- length(ids_a)
  if (items == 0) {
    return(list(a = integer(), b = integer(), items = integer()))
  }
  by_cell <- order(ids_a, ids_b, method = "radix")
  a <- ids_a[by_cell]
  b <- ids_b[by_cell]
  starts <- which(c(TRUE, a[-1] != a[-items] | b[-1] != b[-items]))
  list(a = a[starts], b = b[starts], items = diff(c(starts, items + 1L)))
}

error_table <- function(labels, kept, coded, cell_ids, cell_items) {
  count <- length(coded$first)
  items <- tabulate(coded$ids, count)
  pairs <- pairs_among(items)
  # Every label has at least one cell, so rowsum() gives one sum per id.
  together <- if (count > 0) as.vector(rowsum(pairs_among(cell_items), cell_ids)) else numeric()
  split <- pairs - together
  parts <- tabulate(cell_ids, count)
  rows <- order(-split, method = "radix")
  first <- coded$first[rows]
  if (!is.null(kept)) {
    first <- kept[first]
  }
  structure(
    list(
      label = label_values(labels, first),
      items = items[rows],
      pairs = pairs[rows],
      split = split[rows],
      parts = parts[rows]
    ),
    class = "data.frame",
    row.names = c(NA, -count)
  )
}

pairs_among <- function(items) {
  items <- as.double(items)
  items * (items - 1) / 2
}

label_values <- function(labels, positions) {
  if (is.data.frame(labels)) {
    values <- labels[positions, , drop = FALSE]
    rownames(values) <- NULL
    return(values)
  }
  values <- labels[positions]
  names(values) <- NULL
  values
}
