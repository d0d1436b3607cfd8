#' The labels behind the discordant pairs
#'
#' For every label of each labelling, how many pairs of its items the other
#' labelling splits, and into how many labels. With `labels_a` a system's
#' output and `labels_b` the gold standard, the rows of `a` at the top are
#' the clusters that merge what the gold standard keeps apart (their `split`
#' pairs are the false merges of [sg_pairs()]), and the rows of `b` at the
#' top are the gold labels the system scatters (the missed links of
#' [gs_pairs()]). Computed natively from the cells of [label_cells()], on
#' every thread, in time linear in the number of items.
#'
#' For a label with `k` items whose items fall in cells of `c_1, c_2, ...`
#' items with the labels of the other labelling, `pairs` = k (k - 1) / 2 and
#' `split` = `pairs` - sum of c_i (c_i - 1) / 2.
#'
#' `labels_a` may also be the cells of [label_cells()] or
#' [as_label_cells()], with `labels_b` missing.
#' `na` is then the mode the cells were counted with; another is refused.
#'
#' @inheritParams gs_pairs
#' @return An object of class `kelto_label_errors`, a list of two data
#'   frames, `a` for the labels of `labels_a` and `b` for those of
#'   `labels_b`, one row per distinct label, with columns
#'   * `label`: the label as given (factor levels as a factor, character as
#'     character, numbers as numbers); for a data frame of labels, one
#'     column per column of it instead, named `label.` and the column's name;
#'   * `items`: how many items carry it;
#'   * `pairs`: how many pairs of items share it;
#'   * `split`: how many of those pairs the other labelling splits; they sum
#'     to `sg` of [pair_counts()] in `a` and to `gs` in `b`;
#'   * `parts`: how many labels of the other labelling its items carry.
#'
#'   Rows are sorted by `split`, largest first, ties in order of first
#'   appearance (for cells, of first appearance in the table of cells).
#'   Under `na = "singleton"` every item with a missing label is a row of
#'   its own; under `na = "drop"` the rows count only the items labelled in
#'   both labellings, so a label all of whose items are dropped has no row.
#'
#'   `print()` shows the totals and the 10 worst labels of each side
#'   (`n =` for more or fewer), `summary()` gives the totals of each side as
#'   a data frame, and `plot()` draws the worst labels of each side as bars
#'   of split against kept pairs and returns their rows invisibly.
#' @seealso [pair_metrics()] for the scores.
#' @export
#' @examples
#' # Which k-means clusters mix species, and which species are scattered?
#' set.seed(1)
#' clusters <- kmeans(iris[1:4], centers = 3, nstart = 10)$cluster
#' errors <- label_errors(clusters, iris$Species)
#' errors
#' errors$a
#' summary(errors)
label_errors <- function(labels_a, labels_b, na = "label") {
  fn <- "label_errors"
  if (missing(labels_b)) {
    return(label_errors_of_cells(cells_argument(labels_a, fn, if (!missing(na)) na), fn))
  }
  labels <- prepared_labels(labels_a, labels_b, na, fn, native = TRUE)
  rows <- native(fn, .Call(
    `_kelto_label_errors`, labels$a, labels$b,
    na == "label" && plain_integers(labels_a), na == "label" && plain_integers(labels_b)
  ))
  structure(
    list(
      a = error_rows(labels_a, rows$a, labels$kept),
      b = error_rows(labels_b, rows$b, labels$kept)
    ),
    class = "kelto_label_errors"
  )
}

# The rows of one side as the native code sorts them: its label columns,
# from the first position of each label among the items as given, and its
# counts.
error_rows <- function(labels, rows, kept) {
  first <- if (is.null(kept)) rows$first else kept[rows$first]
  label_columns <- if (is.null(rows$label)) side_columns(labels, first, "label") else rows["label"]
  structure(
    c(label_columns, rows[c("items", "pairs", "split", "parts")]),
    class = "data.frame",
    row.names = c(NA, -length(first))
  )
}

# Integers whose values the native code reads as their codes, and that
# subsetting would give as they are: no attributes but names.
plain_integers <- function(labels) {
  typeof(labels) == "integer" && all(names(attributes(labels)) == "names")
}

label_errors_of_cells <- function(cells, fn) {
  sides <- check_cells(cells, fn)
  n <- sides$n
  side_table <- function(labels, ids) {
    first <- which(!duplicated(ids))
    items <- sum_by(n, ids)
    if (all(items <= .Machine$integer.max)) {
      items <- as.integer(items)
    }
    totals <- list(
      items = items,
      parts = tabulate(ids, length(first)),
      together = sum_by(pairs_among(n), ids)
    )
    error_table(side_slice(labels, first, "label"), totals)
  }
  structure(
    list(
      a = side_table(sides$a, sides$a_ids),
      b = side_table(sides$b, sides$b_ids)
    ),
    class = "kelto_label_errors"
  )
}

# The rows of one side: its label columns and its totals, by label in order
# of first appearance, sorted by split pairs.
error_table <- function(label_columns, totals) {
  pairs <- pairs_among(totals$items)
  split <- pairs - totals$together
  rows <- order_by_split(split)
  columns <- lapply(label_columns, function(column) column[rows])
  structure(
    c(columns, list(
      items = totals$items[rows],
      pairs = pairs[rows],
      split = split[rows],
      parts = totals$parts[rows]
    )),
    class = "data.frame",
    row.names = c(NA, -length(rows))
  )
}

# Largest first, ties in the order given. R's radix sort of integers is
# several times faster than of doubles, and splits mostly fit one.
order_by_split <- function(split) {
  if (length(split) > 0 && max(split) <= .Machine$integer.max) {
    split <- as.integer(split)
  }
  order(-split, method = "radix")
}

pairs_among <- function(items) {
  items <- as.double(items)
  items * (items - 1) / 2
}

label_values <- function(labels, positions) {
  values <- labels[positions]
  names(values) <- NULL
  values
}

#' @export
summary.kelto_label_errors <- function(object, ...) {
  side_totals <- function(table) {
    data.frame(
      labels = nrow(table), items = sum(as.double(table$items)), pairs = sum(table$pairs),
      split = sum(table$split), kept = sum(table$pairs) - sum(table$split)
    )
  }
  totals <- rbind(side_totals(object$a), side_totals(object$b))
  rownames(totals) <- c("a", "b")
  totals
}

#' @export
print.kelto_label_errors <- function(x, ..., n = 10) {
  totals <- summary(x)
  cat(sprintf(
    "<kelto_label_errors> %s\n", count_of(totals["a", "items"], "item")
  ))
  headings <- c(
    a = "labels_a: %s, %s of %s pairs split by labels_b (false merges)",
    b = "labels_b: %s, %s of %s pairs split by labels_a (missed links)"
  )
  for (side in c("a", "b")) {
    cat(sprintf(
      paste0(headings[[side]], "\n"), count_of(totals[side, "labels"], "label"),
      big_number(totals[side, "split"]), big_number(totals[side, "pairs"])
    ))
    table <- x[[side]]
    rows <- nrow(table)
    if (rows > 0) {
      print(table[seq_len(min(n, rows)), , drop = FALSE], ...)
    }
    if (rows > n) {
      cat(sprintf("# ... and %s\n", more_of(rows - n, "label")))
    }
  }
  invisible(x)
}

#' @export
plot.kelto_label_errors <- function(x, n = 10, ...) {
  worst <- lapply(list(a = x$a, b = x$b), function(table) {
    table <- table[seq_len(min(n, nrow(table))), , drop = FALSE]
    labels <- table[setdiff(names(table), c("items", "pairs", "split", "parts"))]
    data.frame(
      label = do.call(paste, c(lapply(labels, as.character), sep = " / ")),
      split = table$split,
      kept = table$pairs - table$split
    )
  })
  old <- graphics::par(mfrow = c(1, 2))
  on.exit(graphics::par(old))
  titles <- c(a = "labels_a: false merges", b = "labels_b: missed links")
  for (side in names(worst)) {
    bars <- worst[[side]]
    graphics::barplot(
      t(as.matrix(bars[c("split", "kept")])),
      names.arg = bars$label, horiz = TRUE, las = 1, main = titles[[side]],
      xlab = "pairs", col = c("firebrick", "grey75"),
      legend.text = c("split", "kept"), ...
    )
  }
  invisible(worst)
}
