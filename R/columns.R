# Data frames of labels: the label of a row is the combination of its
# values in every column. check_label_columns() checks them.

# Integer codes under which two rows share a code exactly when all their
# values are identical, NA equal to NA in its column as in a vector of labels
# (and apart from NaN), as grouping by several columns in data.table or dplyr
# treats them: a missing value in one column does not fold rows that differ
# elsewhere into one label. Rows with a missing value are set apart later,
# where `na` asks for it (prepared_labels()).
combine_columns <- function(x, fn) {
  codes <- lapply(unname(as.list(x)), function(column) {
    codes <- as_codes(column, fn)
    attributes(codes) <- NULL
    codes
  })
  joint_codes(codes)
}

# The codes of the combinations of `codes`, a list of integer vectors of one
# length, NA equal to NA. The rows are sorted by their codes (a radix sort,
# linear in the rows) and numbered by runs of equal codes: no string is
# pasted. Runs are numbered in order of first appearance, as
# match(x, unique(x)) numbers a vector, so the groups of a listing come in
# the same order as for one column of the combined labels.
joint_codes <- function(codes) {
  rows <- length(codes[[1]])
  if (rows == 0) {
    return(integer())
  }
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
