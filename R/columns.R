# Data frames of labels: the label of a row is the combination of its
# values in every column. check_label_columns() checks them.

# Integer codes under which two rows share a code exactly when all their
# values are identical, or when both have NA in some column (NaN is a value
# like any other here, and a complex number with an NA part is NA, as in a
# vector of labels). Each column is coded on its own, then the rows are
# sorted by their codes (a radix sort, linear in the rows) and numbered by
# runs of equal codes: no string is pasted. Runs are numbered in order of
# first appearance, as match(x, unique(x)) numbers a vector, so the groups of
# a listing come in the same order as for one column of the combined labels.
combine_columns <- function(x, fn) {
  rows <- nrow(x)
  if (rows == 0) {
    return(integer())
  }
  with_na <- Reduce(`|`, lapply(x, is_na_label))
  codes <- lapply(unname(as.list(x)), function(column) {
    codes <- as_codes(column, fn)
    attributes(codes) <- NULL
    codes[with_na] <- NA_integer_
    codes
  })
  # A stable sort: the first row of every run is the run's first appearance.
  by_codes <- do.call(order, c(codes, list(method = "radix")))
  new_run <- logical(rows - 1)
  for (column in codes) {
    sorted <- column[by_codes]
    new_run <- new_run | differs(sorted[-1], sorted[-rows])
  }
  run_starts <- which(c(TRUE, new_run))
  run_of_sorted <- cumsum(c(TRUE, new_run))
  first_rows <- by_codes[run_starts]
  rank_of_run <- integer(length(run_starts))
  rank_of_run[order(first_rows, method = "radix")] <- seq_along(run_starts)
  combined <- integer(rows)
  combined[by_codes] <- rank_of_run[run_of_sorted]
  combined
}

# NA equals NA here.
differs <- function(x, y) {
  different <- x != y
  unknown <- which(is.na(different))
  different[unknown] <- is.na(x[unknown]) != is.na(y[unknown])
  different
}

# NA as the coding of a vector of labels sees it: a double NA but not NaN,
# a complex number with an NA part (the other part may be NaN), any other NA.
is_na_label <- function(column) {
  is_na_part <- function(part) is.na(part) & !is.nan(part)
  if (is.double(column)) {
    is_na_part(column)
  } else if (is.complex(column)) {
    is_na_part(Re(column)) | is_na_part(Im(column))
  } else {
    is.na(column)
  }
}
