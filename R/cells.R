#' The cells of the contingency table of two labellings
#'
#' Counts the items of every combination of a label of `labels_a` and a
#' label of `labels_b` that some item carries: the non-empty cells of their
#' contingency table, computed natively on every thread in time linear in
#' the number of items. Every score of kelto is a function of the cells, and
#' cells add up under any split of the items, so cells counted where the
#' data lives (a database's `GROUP BY a, b`, one worker's part) can be
#' combined with [as_label_cells()] and scored as the labels would be:
#' [pair_counts()], [pair_metrics()], [cluster_metrics()] and
#' [label_errors()] take a `kelto_cells` in place of the two labellings.
#'
#' @inheritParams gs_pairs
#' @param part `NULL` for every cell, or `c(i, k)` for the cells whose label
#'   of `labels_b` falls in part `i` of `k` of [label_parts()]: the cells of
#'   the `k` parts, bound with `rbind()`, are those of the whole.
#' @return A data frame of class `c("kelto_cells", "data.frame")`, one row
#'   per non-empty cell, with columns
#'   * `a`: the label of `labels_a`, as given (a factor as a factor, and so
#'     on); for a data frame of labels, one column per column of it, named
#'     `a.` and the column's name;
#'   * `b`: the same for `labels_b`, `b.` before the names of a data frame's
#'     columns;
#'   * `n`: the items in the cell, an integer.
#'
#'   Rows come by the first appearance of the label of `a`, and those of
#'   one label of `a` in an order fixed by the labels of `b` (not by the
#'   number of threads). Printing shows the largest cells first. `plot()` draws the
#'   distributions of the cluster sizes of `a` and `b` side by side, and
#'   returns the sizes invisibly. Under `na = "singleton"` each item with a
#'   missing label is a cell of its own, shown with `NA`; under
#'   `na = "drop"` the items missing in either labelling are in no cell.
#' @seealso [as_label_cells()] for cells counted elsewhere.
#' @export
#' @examples
#' set.seed(1)
#' clusters <- kmeans(iris[1:4], centers = 3, nstart = 10)$cluster
#' cells <- label_cells(clusters, iris$Species)
#' cells
#' pair_metrics(cells)
#' identical(pair_metrics(cells), pair_metrics(clusters, iris$Species))
label_cells <- function(labels_a, labels_b, na = "label", part = NULL) {
  fn <- "label_cells"
  part <- check_part(part, fn)
  if (!is.null(part)) {
    check_same_length(check_labels(labels_a, "labels_a", fn), check_labels(labels_b, "labels_b", fn), fn)
    items <- part_items(labels_b, part, fn)
    labels_a <- items_of(labels_a, items)
    labels_b <- items_of(labels_b, items)
  }
  cells <- native_cells(labels_a, labels_b, na, fn)
  cells_frame(
    side_columns(labels_a, cells$labels_a$first[cells$a], "a"),
    side_columns(labels_b, cells$labels_b$first[cells$b], "b"),
    cells$n,
    na
  )
}

# The cells of two labellings as the native code gives them: `a`, `b` (the
# numbers of the labels, by first appearance) and `n` per cell, and per label
# of each side (`labels_a`, `labels_b`) its first position among the items
# as given, its items, its parts and its pairs kept together.
native_cells <- function(labels_a, labels_b, na, fn) {
  labels <- prepared_labels(labels_a, labels_b, na, fn, native = TRUE)
  cells <- native(fn, .Call(`_kelto_label_cells`, labels$a, labels$b))
  if (!is.null(labels$kept)) {
    cells$labels_a$first <- labels$kept[cells$labels_a$first]
    cells$labels_b$first <- labels$kept[cells$labels_b$first]
  }
  cells
}

cells_frame <- function(a, b, n, na) {
  structure(
    c(a, b, list(n = n)),
    class = c("kelto_cells", "data.frame"),
    row.names = c(NA, -length(n)),
    na = na
  )
}

# The values of `labels` at `positions` as columns of their own: one named
# `prefix`, or for a data frame one per column, named `prefix.<name>`.
side_columns <- function(labels, positions, prefix) {
  if (!is.data.frame(labels)) {
    return(stats::setNames(list(label_values(labels, positions)), prefix))
  }
  columns <- lapply(unname(as.list(labels)), function(column) {
    values <- column[positions]
    names(values) <- NULL
    values
  })
  stats::setNames(columns, side_names(labels, prefix))
}

side_names <- function(labels, prefix) {
  names <- names(labels)
  if (is.null(names)) {
    names <- character(length(labels))
  }
  unnamed <- is.na(names) | names == ""
  names[unnamed] <- paste0("V", which(unnamed))
  make.unique(paste0(prefix, ".", names))
}

# The columns of one side of a table of cells: `prefix` alone, or those
# named `prefix.<name>`; NULL when there are none.
side_of <- function(cells, prefix) {
  names <- names(cells)
  if (prefix %in% names) {
    return(cells[[prefix]])
  }
  prefixed <- startsWith(names, paste0(prefix, "."))
  if (!any(prefixed)) {
    return(NULL)
  }
  columns <- as.list(cells)[prefixed]
  structure(columns, class = "data.frame", row.names = c(NA, -nrow(cells)))
}

#' @export
print.kelto_cells <- function(x, ..., n = 10) {
  rows <- nrow(x)
  # The labels as the scores count them: under na = "singleton", each
  # missing label is one of its own.
  table <- contingency_of_cells(x, "print")
  cat(sprintf(
    "<kelto_cells> %s of %s; %s of a, %s of b\n",
    count_of(rows, "cell"), count_of(sum(table$n), "item"),
    count_of(length(table$items_a), "label"),
    count_of(length(table$items_b), "label")
  ))
  if (rows == 0) {
    return(invisible(x))
  }
  largest <- order(-as.double(x$n), method = "radix")[seq_len(min(n, rows))]
  shown <- as.data.frame(unclass(x)[names(x)], stringsAsFactors = FALSE)[largest, , drop = FALSE]
  rownames(shown) <- NULL
  print(shown, ...)
  if (rows > n) {
    cat(sprintf("# ... and %s, none larger\n", more_of(rows - n, "cell")))
  }
  invisible(x)
}

#' @export
plot.kelto_cells <- function(x, ...) {
  contingency <- contingency_of_cells(x, "plot")
  sizes <- list(a = contingency$items_a, b = contingency$items_b)
  plot_size_distributions(sizes, ...)
  invisible(sizes)
}

# Histograms of the cluster sizes of each side, side by side: how many
# clusters have each size, on log scales when the sizes span decades.
plot_size_distributions <- function(sizes, ...) {
  old <- graphics::par(mfrow = c(1, 2))
  on.exit(graphics::par(old))
  for (side in names(sizes)) {
    counts <- table(sizes[[side]])
    size <- as.numeric(names(counts))
    clusters <- as.vector(counts)
    wide <- length(size) > 0 && max(size) / min(size) >= 100
    graphics::plot(
      size, clusters,
      type = "h", lwd = 2, log = if (wide) "xy" else "",
      xlab = "cluster size (items)", ylab = "clusters",
      main = sprintf("labels of %s", side), ...
    )
  }
}

#' Cells counted elsewhere, as kelto's
#'
#' Turns a table of counts of the items of each combination of two
#' labellings, as `dplyr::count(a, b)`, data.table's `.N` or SQL's
#' `COUNT(*) AS n` give it, into the cells of [label_cells()]. Rows with the
#' same `(a, b)` are added up, so the cells of several parts of the items,
#' bound with `rbind()`, become the cells of the whole.
#'
#' @param x A data frame with columns `a`, `b` and `n`; for labels made of
#'   several columns, the columns of each side named `a.` or `b.` and a name
#'   (as [label_cells()] names them) in place of `a` or `b`. `n` holds
#'   non-negative whole numbers, integer or double; a total of more than
#'   2^53 items is refused, since doubles count items exactly only up to
#'   there. Labels and counts must not be `NA` (but for the cells of
#'   [label_cells()], whose `NA` labels keep their meaning).
#' @return A data frame of class `c("kelto_cells", "data.frame")` with the
#'   columns of each side and `n`, one row per distinct `(a, b)`, in order
#'   of first appearance; `n` is an integer when every count fits one.
#' @export
#' @examples
#' # Cells of two halves of the items give the scores of the whole
#' set.seed(1)
#' clusters <- kmeans(iris[1:4], centers = 3, nstart = 10)$cluster
#' half <- rep(1:2, 75)
#' parts <- lapply(1:2, function(h) {
#'   label_cells(clusters[half == h], iris$Species[half == h])
#' })
#' whole <- as_label_cells(do.call(rbind, parts))
#' identical(pair_counts(whole), pair_counts(clusters, iris$Species))
#'
#' # A count table made in plain R
#' counts <- as.data.frame(table(a = clusters, b = iris$Species), responseName = "n")
#' cluster_metrics(as_label_cells(counts[counts$n > 0, ]))
as_label_cells <- function(x) {
  fn <- "as_label_cells"
  sides <- check_cells(x, fn)
  n <- sides$n
  if (all(n <= .Machine$integer.max)) {
    n <- as.integer(n)
  }
  every <- seq_along(n)
  cells_frame(side_slice(sides$a, every, "a"), side_slice(sides$b, every, "b"), n, sides$na)
}

side_slice <- function(side, rows, prefix) {
  if (is.data.frame(side)) {
    columns <- lapply(as.list(side), function(column) column[rows])
    return(stats::setNames(columns, names(side)))
  }
  stats::setNames(list(side[rows]), prefix)
}

# The internals every score from cells needs: per cell its items and the
# numbers of its labels (1, 2, ... by first appearance), and the items of
# each label of either side.
contingency_of_cells <- function(cells, fn) {
  sides <- check_cells(cells, fn)
  list(
    n = sides$n,
    a = sides$a_ids,
    b = sides$b_ids,
    items_a = sum_by(sides$n, sides$a_ids),
    items_b = sum_by(sides$n, sides$b_ids)
  )
}

sum_by <- function(values, ids) {
  if (length(ids) == 0) {
    return(numeric())
  }
  as.vector(rowsum(values, ids))
}

# The contingency of two labellings or of a table of cells (`labels_b`
# missing), as contingency_of_cells() gives it.
contingency <- function(labels_a, labels_b, na, fn) {
  if (missing(labels_b)) {
    return(contingency_of_cells(cells_argument(labels_a, fn), fn))
  }
  cells <- native_cells(labels_a, labels_b, na, fn)
  list(
    n = as.double(cells$n),
    a = cells$a,
    b = cells$b,
    items_a = as.double(cells$labels_a$items),
    items_b = as.double(cells$labels_b$items)
  )
}

# The items of every cell and of every label of either side, as doubles:
# all that the information measures ask of two labellings or of cells.
contingency_counts <- function(labels_a, labels_b, na = "label", fn = "contingency_counts") {
  table <- if (missing(labels_b)) {
    contingency(labels_a, na = na, fn = fn)
  } else {
    contingency(labels_a, labels_b, na, fn)
  }
  list(cells = table$n, a = table$items_a, b = table$items_b)
}

# `na`, when the caller was given one, must be the mode the cells were
# counted with: the cells no longer hold the items it would treat.
cells_argument <- function(x, fn, na = NULL) {
  if (!inherits(x, "kelto_cells")) {
    abort("cells", sprintf(
      "`labels_b` is missing: `labels_a` must then be the cells of `label_cells()` or `as_label_cells()`, not %s.",
      describe(x)
    ), fn)
  }
  if (!is.null(na)) {
    check_na_mode(na, fn)
    counted <- counted_na(x)
    if (is.null(counted)) counted <- "label"
    if (!identical(na, counted)) {
      abort("cells", sprintf(
        "`na` is \"%s\", but `labels_a` holds cells counted with `na = \"%s\"`: `na` applies when the cells are counted, by `label_cells()`.",
        na, counted
      ), fn)
    }
  }
  x
}

# Pair counts and pair metrics from the contingency, by the native
# arithmetic of 64-bit integers.
pair_counts_of <- function(table, fn) {
  check_pair_total(sum(table$n), fn)
  native(fn, .Call(`_kelto_pair_counts_of_cells`, table$n, table$items_a, table$items_b))
}

pair_metrics_of <- function(table, fn) {
  check_pair_total(sum(table$n), fn)
  native(fn, .Call(`_kelto_pair_metrics_of_cells`, table$n, table$items_a, table$items_b))
}


# "1 more cell", "11 more labels".
more_of <- function(n, unit) {
  sprintf("%s more %s%s", big_number(n), unit, if (n == 1) "" else "s")
}
