# The checks of every argument of kelto's user-level functions, and the one
# place that raises their errors: abort() signals a condition of class
# c("kelto_error_<what>", "kelto_error", "error", "condition") whose call is
# the user-level function, named by `fn`, so that a caller (or a parallel
# worker's caller) can catch kelto's errors by class. native() gives the
# errors of the native code the same classes. ?kelto lists the classes.

abort <- function(what, message, fn) {
  stop(errorCondition(message, class = c(paste0("kelto_error_", what), "kelto_error"), call = call(fn)))
}

# Runs `routine_call`, a .Call of the native code on behalf of `fn`. The
# native code reads the thread option itself, so the option is checked here
# first, by the rule get_threads() follows, and handed over as a plain number
# for the call. Errors keep their text and their classes, and gain
# "kelto_error_native" and "kelto_error". While the call runs, the native
# code calls `ticker` from R's thread every tenth of a second, if there is
# one (see progress_ticker()).
native <- function(fn, routine_call, ticker = progress_ticker(fn)) {
  option <- getOption("kelto.threads")
  threads <- check_threads(option, "getOption(\"kelto.threads\")", fn)
  if (!identical(threads, option)) {
    old <- options(kelto.threads = threads)
    on.exit(options(old))
  }
  if (!is.null(ticker)) {
    replaced <- .Call(`_kelto_set_progress_ticker`, ticker, progress_tick_seconds)
    on.exit(.Call(`_kelto_set_progress_ticker`, replaced, progress_tick_seconds), add = TRUE)
  }
  tryCatch(routine_call, error = function(error) {
    class(error) <- c("kelto_error_native", "kelto_error", class(error))
    error$call <- call(fn)
    stop(error)
  })
}

# Labels ------------------------------------------------------------------

label_types <- "integer, factor, double, character, logical, complex or raw"

# Returns the number of labels of `x`, an atomic vector or a data frame.
check_labels <- function(x, arg, fn) {
  if (is.data.frame(x)) {
    return(check_label_columns(x, arg, fn))
  }
  if (is.null(x) || !is.atomic(x)) {
    abort("labels", sprintf(
      "`%s` must be an atomic vector of labels (%s), not %s.", arg, label_types, describe(x)
    ), fn)
  }
  if (length(dim(x)) > 1) {
    # R would read a matrix by its elements, column after column, which is
    # seldom what a labelling of its rows means: the caller says which.
    abort("labels", sprintf(
      "`%s` must be a vector or a data frame of labels, not %s (%s): pass `as.vector(%s)` for one label per element, or a data frame for one label per row.",
      arg, if (length(dim(x)) == 2) "a matrix" else "an array", paste(dim(x), collapse = " x "), arg
    ), fn)
  }
  items <- label_count(x, fn)
  if (items > .Machine$integer.max) {
    abort("labels", sprintf(
      "`%s` has %s; at most %s labels are supported.",
      arg, count_of(items, "element"), big_number(.Machine$integer.max)
    ), fn)
  }
  items
}

# Returns the number of rows of a data frame of labels, whose every column
# must be an atomic vector with one label per row.
check_label_columns <- function(x, arg, fn) {
  if (length(x) == 0) {
    abort("labels", sprintf(
      "`%s` is a data frame without columns; its labels come from its columns, so it needs at least one.",
      arg
    ), fn)
  }
  rows <- nrow(x)
  for (i in seq_along(x)) {
    column <- x[[i]]
    if (is.null(column) || !is.atomic(column) || !is.null(dim(column))) {
      what <- if (!is.null(dim(column))) "a matrix or array" else describe(column)
      abort("labels", sprintf(
        "Column %s of `%s` must be an atomic vector of labels (%s), not %s.",
        column_name(x, i), arg, label_types, what
      ), fn)
    }
    items <- label_count(column, fn)
    if (items != rows) {
      abort("labels", sprintf(
        "Column %s of `%s` has %s, but the data frame has %s; a column must hold one label per row.",
        column_name(x, i), arg, count_of(items, "element"), count_of(rows, "row")
      ), fn)
    }
  }
  rows
}

column_name <- function(x, i) {
  name <- names(x)[i]
  if (is.null(name) || is.na(name) || name == "") as.character(i) else sprintf("`%s`", name)
}

check_same_length <- function(items_a, items_b, fn) {
  if (items_a != items_b) {
    abort("lengths", sprintf(
      "`labels_a` and `labels_b` must have the same length, one label per item: `labels_a` has %s, `labels_b` has %s.",
      count_of(items_a, "element"), count_of(items_b, "element")
    ), fn)
  }
}

# Choices and flags -------------------------------------------------------

check_na_mode <- function(na, fn) {
  check_choice(na, na_modes, "na", fn)
}

# One of `choices`; the whole vector, as in a function's default, stands for
# its first element.
choose_one <- function(x, choices, arg, fn) {
  if (identical(x, choices)) {
    return(choices[[1]])
  }
  check_choice(x, choices, arg, fn)
}

check_choice <- function(x, choices, arg, fn) {
  if (is.character(x) && length(x) == 1 && !is.na(x) && x %in% choices) {
    return(x)
  }
  listed <- enumeration(paste0("\"", choices, "\""), "or")
  abort(arg, sprintf("`%s` must be one of %s, not %s.", arg, listed, describe_value(x)), fn)
}

# TRUE or FALSE, plain: no class, no dimensions.
check_flag <- function(x, arg, fn) {
  if (identical(x, NA)) {
    abort(arg, sprintf("`%s` must not be NA; pass TRUE or FALSE.", arg), fn)
  }
  if (!is.logical(x) || length(x) != 1 || is.na(x) || is.object(x) || !is.null(dim(x))) {
    abort(arg, sprintf("`%s` must be TRUE or FALSE, not %s.", arg, describe(x)), fn)
  }
  isTRUE(x)
}

# The number of arguments the callback of pairs_chunked() is called with: 2,
# the chunk and its first row, when it takes them, else 1, the chunk alone.
# One that would miss an argument without a default either way is refused.
check_callback <- function(callback, fn) {
  if (!is.function(callback)) {
    abort("callback", sprintf("`callback` must be a function, not %s.", describe(callback)), fn)
  }
  # A primitive's arguments are those of args(); a few have none to read,
  # and are called as they always were.
  signature <- args(callback)
  if (is.null(signature)) {
    return(2)
  }
  parameters <- formals(signature)
  parameter_names <- names(parameters)
  # An argument without a default has the empty symbol for its default.
  required <- setdiff(parameter_names[vapply(parameters, identical, NA, quote(expr = ))], "...")
  dots <- match("...", parameter_names)
  positional <- if (is.na(dots)) parameter_names else parameter_names[seq_len(dots - 1)]
  missed <- function(arguments) setdiff(required, positional[seq_len(min(arguments, length(positional)))])
  for (arguments in c(2, 1)) {
    if ((!is.na(dots) || length(positional) >= arguments) && length(missed(arguments)) == 0) {
      return(arguments)
    }
  }
  expected <- "`callback` must be a function of one argument (the chunk) or two (the chunk and its first row)"
  if (length(parameter_names) == 0) {
    abort("callback", paste0(expected, ", not a function of no arguments."), fn)
  }
  abort("callback", sprintf(
    "%s, not a function of %s (%s): called with the chunk and its first row, it would miss %s.",
    expected, count_of(length(parameter_names), "argument"), backticked(parameter_names),
    backticked(missed(2), "and")
  ), fn)
}

# The two ends of every link of labels_from_links(), as plain integer
# vectors of positions from 1 to `n`; the first row that holds anything else
# is named.
check_links <- function(links, n, fn) {
  columns <- if (is.data.frame(links)) {
    as.list(links)
  } else if (is.matrix(links) && !is.object(links)) {
    lapply(seq_len(ncol(links)), function(j) links[, j])
  }
  expected <- "`links` must be a matrix or a data frame of two numeric columns, the positions of linked items"
  if (length(columns) != 2) {
    abort("links", sprintf("%s, not %s.", expected, describe(links)), fn)
  }
  ends <- lapply(columns, plain_number, "links", "links", fn)
  not_numbers <- which(vapply(ends, is.null, NA))
  if (length(not_numbers) > 0) {
    abort("links", sprintf("%s; a column holds %s.", expected, describe(columns[[not_numbers[[1]]]])), fn)
  }
  # One pass or two over each column when all is well; the bad row is
  # looked for only when there is one.
  positions <- function(end) {
    !anyNA(end) && (length(end) == 0 || min(end) >= 1 && max(end) <= n) &&
      (is.integer(end) || all(end == trunc(end)))
  }
  if (!all(vapply(ends, positions, NA))) {
    outside <- function(end) is.na(end) | !(end >= 1 & end <= n & end == trunc(end))
    bad <- outside(ends[[1]]) | outside(ends[[2]])
    row <- which.max(bad)
    shown <- vapply(ends, function(end) big_number(end[[row]]), "")
    abort("links", sprintf(
      "Row %s of `links` links %s and %s: every position must be a whole number from 1 to `n` = %s.",
      big_number(row), shown[[1]], shown[[2]], big_number(n)
    ), fn)
  }
  list(first = as.integer(ends[[1]]), second = as.integer(ends[[2]]))
}

# Numbers -----------------------------------------------------------------

# The value of a numeric argument as a plain integer or double vector, for
# the R code and the native code to read alike: a bit64::integer64 by its
# value (its bits are an int64 that R would read as a double), another
# numeric vector without class or dimensions as it is, but for its
# attributes. NULL for anything else, which the caller refuses, naming it.
plain_number <- function(x, what, arg, fn) {
  if (inherits(x, "integer64")) {
    if (!requireNamespace("bit64", quietly = TRUE)) {
      abort(what, sprintf(
        "`%s` is a bit64::integer64, but bit64, which reads its value, is not installed; pass it as a double.",
        arg
      ), fn)
    }
    x <- bit64::as.double.integer64(x)
  } else if (!is.numeric(x) || is.object(x) || !is.null(dim(x))) {
    return(NULL)
  }
  attributes(x) <- NULL
  x
}

# A whole number from `lowest` to `highest`, returned as a plain number.
check_count <- function(x, arg, lowest, highest, fn) {
  value <- plain_number(x, arg, arg, fn)
  if (length(value) != 1 || is.na(value) || value != round(value) ||
    value < lowest || value > highest) {
    abort(arg, sprintf(
      "`%s` must be a whole number from %s to %s, not %s.",
      arg, big_number(lowest), big_number(highest), describe_value(x)
    ), fn)
  }
  value
}

# NULL, or c(i, n) for shard i of n, returned as two plain numbers.
check_shard <- function(shard, fn) {
  check_one_of(shard, "shard", "n", fn)
}

# NULL, or c(i, k) for part i of k, returned as two plain numbers.
check_part <- function(part, fn) {
  check_one_of(part, "part", "k", fn)
}

check_one_of <- function(x, arg, n, fn) {
  if (is.null(x)) {
    return(NULL)
  }
  value <- plain_number(x, arg, arg, fn)
  whole <- length(value) == 2 && all(is.finite(value)) && all(value == round(value))
  if (!whole || value[[2]] < 1 || value[[2]] > .Machine$integer.max ||
    value[[1]] < 1 || value[[1]] > value[[2]]) {
    abort(arg, sprintf(
      "`%s` must be NULL or c(i, %s), %s i of %s: two whole numbers with 1 <= i <= %s, not %s.",
      arg, n, arg, n, n, describe_value(x)
    ), fn)
  }
  value
}

# NULL, or the position of each of `items` items: whole numbers from 1 to
# 2^53 in ascending order, each once, returned as a plain integer or double
# vector.
check_positions <- function(positions, items, fn) {
  if (is.null(positions)) {
    return(NULL)
  }
  value <- plain_number(positions, "positions", "positions", fn)
  if (is.null(value)) {
    abort("positions", sprintf(
      "`positions` must be NULL or a vector of whole numbers, the position of each item, not %s.",
      describe(positions)
    ), fn)
  }
  if (length(value) != items) {
    abort("positions", sprintf(
      "`positions` must hold one position per item: the labels have %s, `positions` has %s.",
      count_of(items, "item"), count_of(length(value), "element")
    ), fn)
  }
  whole <- is.integer(value) || all(value == round(value))
  if (anyNA(value) || !whole || is.unsorted(value, strictly = TRUE) ||
    (length(value) > 0 && (value[[1]] < 1 || value[[length(value)]] > 2^53))) {
    abort("positions", sprintf(
      "`positions` must be whole numbers from 1 to 2^53 in ascending order, each position once (as which() gives them), not %s.",
      describe_value(positions)
    ), fn)
  }
  value
}

check_sample_size <- function(size, rows, fn) {
  if (size > rows) {
    abort("size", sprintf(
      "`size` is %s, but the listing has only %s.",
      big_number(size), count_of(rows, "row")
    ), fn)
  }
}

# The thread setting, `threads` of set_threads() or the option kelto.threads:
# NULL for the default, or a whole number of threads, at least 1 (the native
# code takes at most the cores available). Returned as a plain number.
check_threads <- function(threads, arg, fn) {
  if (is.null(threads)) {
    return(NULL)
  }
  value <- plain_number(threads, "threads", arg, fn)
  if (length(value) != 1 || !is.finite(value) || value < 1 || value != round(value)) {
    abort("threads", sprintf(
      "`%s` must be NULL or a whole number of threads, at least 1, not %s.",
      arg, describe_value(threads)
    ), fn)
  }
  value
}

# What was given ----------------------------------------------------------

# An object by its type, and its class, dimensions or length.
describe <- function(x) {
  if (is.null(x)) {
    return("NULL")
  }
  what <- sprintf("an object of type \"%s\"", typeof(x))
  if (is.object(x)) {
    what <- sprintf("%s and class \"%s\"", what, paste(class(x), collapse = "/"))
  } else if (!is.null(dim(x))) {
    what <- sprintf("%s with dimensions %s", what, paste(dim(x), collapse = " x "))
  } else if (is.atomic(x)) {
    what <- sprintf("%s of length %s", what, length(x))
  }
  what
}

# A short plain vector as R code (an integer64 by its value), anything else
# as describe() says.
describe_value <- function(x) {
  short <- is.atomic(x) && !is.null(x) && length(x) <= 4 && is.null(dim(x))
  if (short && inherits(x, "integer64") && requireNamespace("bit64", quietly = TRUE)) {
    return(sprintf("the integer64 %s", paste(deparse(bit64::as.double.integer64(x)), collapse = "")))
  }
  if (short && !is.object(x)) {
    return(paste(deparse(x), collapse = ""))
  }
  describe(x)
}

# "`a`, `b`, `c`", or with `last` before the last name: "`a`, `b` and `c`".
backticked <- function(names, last = NULL) {
  enumeration(paste0("`", names, "`"), last)
}

# "a, b, c", or with `last` before the last item: "a, b or c".
enumeration <- function(items, last = NULL) {
  if (is.null(last) || length(items) < 2) {
    return(paste(items, collapse = ", "))
  }
  paste(paste(items[-length(items)], collapse = ", "), last, items[[length(items)]])
}

# "1 row", "2,147,483,648 elements".
count_of <- function(n, unit) {
  sprintf("%s %s%s", big_number(n), unit, if (n == 1) "" else "s")
}

# "2,147,483,647", never "2.147484e+09".
big_number <- function(n) {
  format(n, big.mark = ",", scientific = FALSE)
}

# Cells -------------------------------------------------------------------

# A table of cells, as as_label_cells() takes it: the labels of each side
# (`a`, `b`: a vector, or a data frame of the prefixed columns), their
# numbers 1, 2, ... by first appearance (`a_ids`, `b_ids`), the counts as
# doubles (`n`) and how missing labels were treated (`na`). NA labels are
# refused but in the cells of label_cells(), which say what they mean. Rows
# of the same two labels are added up and rows of no item dropped, so that
# every score sees each non-empty cell once, whatever table it was given
# (a bare rbind() of cells, a table() with its empty cells).
check_cells <- function(x, fn) {
  if (!is.data.frame(x)) {
    abort("cells", sprintf(
      "`x` must be a data frame of cells with columns `a`, `b` and `n`, not %s.", describe(x)
    ), fn)
  }
  na <- counted_na(x)
  sides <- lapply(c(a = "a", b = "b"), function(prefix) check_cell_side(x, prefix, na, fn))
  n <- check_cell_counts(x$n, fn)
  distinct_cells(list(
    a = sides$a$labels, b = sides$b$labels, a_ids = sides$a$ids, b_ids = sides$b$ids,
    n = n, na = if (is.null(na)) "label" else na
  ), fn)
}

# How the cells of label_cells() treated missing labels, or NULL for a
# table that does not say.
counted_na <- function(x) {
  na <- attr(x, "na", exact = TRUE)
  if (!inherits(x, "kelto_cells") || !is.character(na) || length(na) != 1 || !na %in% na_modes) {
    return(NULL)
  }
  na
}

# The cells of check_cells() with each pair of labels once, its rows added
# up, and no empty cell; the labels renumbered 1, 2, ... by first appearance
# among the cells left.
distinct_cells <- function(cells, fn) {
  rows <- which(cells$n > 0)
  added <- native(fn, .Call(`_kelto_add_up_cells`, cells$a_ids[rows], cells$b_ids[rows], cells$n[rows]))
  if (length(added$n) == length(cells$n)) {
    return(cells)
  }
  first <- rows[added$first]
  renumbered <- function(ids) match(ids, unique(ids))
  list(
    a = items_of(cells$a, first), b = items_of(cells$b, first),
    a_ids = renumbered(cells$a_ids[first]), b_ids = renumbered(cells$b_ids[first]),
    n = added$n, na = cells$na
  )
}

check_cell_side <- function(x, prefix, na, fn) {
  labels <- side_of(x, prefix)
  if (is.null(labels)) {
    abort("cells", sprintf(
      "`x` must have a column `%s`, or columns `%s.<name>` for labels of several columns; it has %s.",
      prefix, prefix, if (length(x) == 0) "none" else backticked(names(x))
    ), fn)
  }
  if (is.data.frame(labels)) check_label_columns(labels, "x", fn) else check_labels(labels, "x", fn)
  missing <- missing_labels(labels)
  if (is.null(na) && any(missing)) {
    abort("cells", sprintf(
      "The labels of `x` must not be NA, but its `%s` side is NA in row %s.",
      prefix, big_number(which(missing)[1])
    ), fn)
  }
  codes <- codes_of(labels, function(column) as_codes(column, fn), fn)
  attributes(codes) <- NULL
  ids <- match(codes, unique(codes))
  if (identical(na, "singleton") && any(missing)) {
    # Each item with a missing label was a label of its own.
    ids[missing] <- max(c(0L, ids[!missing])) + seq_len(sum(missing))
    ids <- match(ids, unique(ids))
  }
  list(labels = labels, ids = ids)
}

check_cell_counts <- function(n, fn) {
  if (is.null(n)) {
    abort("cells", "`x` must have a column `n` of the items in each cell.", fn)
  }
  counts <- plain_number(n, "cells", "n", fn)
  if (is.null(counts)) {
    abort("cells", sprintf(
      "Column `n` of `x` must hold whole numbers of items, an integer or double vector, not %s.",
      describe(n)
    ), fn)
  }
  n <- as.double(counts)
  bad <- which(is.na(n) | !is.finite(n) | n < 0 | n != round(n))
  if (length(bad) > 0) {
    abort("cells", sprintf(
      "Column `n` of `x` must hold non-negative whole numbers of items, but row %s holds %s.",
      big_number(bad[1]), format(n[bad[1]])
    ), fn)
  }
  total <- sum(n)
  if (total > 2^53) {
    abort("cells", sprintf(
      "The cells of `x` hold %s items in all; at most 2^53 (%s) are counted exactly.",
      big_number(total), big_number(2^53)
    ), fn)
  }
  n
}

# Pairs from cells are counted in 64-bit integers, exactly up to 2^32 items.
check_pair_total <- function(items, fn) {
  if (items > 2^32) {
    abort("cells", sprintf(
      "The cells in `labels_a` hold %s items; pairs are counted exactly among at most 2^32 (%s).",
      big_number(items), big_number(2^32)
    ), fn)
  }
}
