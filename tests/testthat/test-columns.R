# Data frames of labels: a row's label is the combination of its values,
# checked against keys that spell out every value with its length, so that
# no two combinations share a key. NA is spelled as a value of its column;
# under "singleton" and "drop" a row with NA or NaN in any column is missing.

spelled_out_keys <- function(x, na) {
  if (nrow(x) == 0) {
    return(character())
  }
  spelled <- lapply(x, function(column) {
    text <- as.character(column)
    ifelse(is.na(column) & !is.nan(column), "NA", paste0(nchar(text), ":", text))
  })
  keys <- do.call(paste, c(spelled, sep = "\r"))
  if (na != "label") {
    keys[Reduce(`|`, lapply(x, is.na))] <- NA
  }
  keys
}

random_frame <- function(n) {
  columns <- list(
    int = sample(c(1L, 12L, NA), n, replace = TRUE),
    chr = sample(c("a", "ab", "b", "NA", NA), n, replace = TRUE),
    fct = factor(sample(c("u", "v", NA), n, replace = TRUE)),
    dbl = sample(c(1.5, 2, NaN, NA), n, replace = TRUE)
  )
  as.data.frame(columns[sort(sample(4, sample(1:3, 1)))])
}

test_that("rows share a label when every column is equal, NA equal to NA", {
  set.seed(41)
  for (case in 1:60) {
    n <- sample(0:30, 1)
    frame <- random_frame(n)
    other <- sample(1:3, n, replace = TRUE)
    for (na in c("label", "singleton", "drop")) {
      keys <- spelled_out_keys(frame, na)
      label <- sprintf("case %d, na = \"%s\"", case, na)
      expect_identical(pair_counts(frame, other, na = na), pair_counts(keys, other, na = na), label = label)
      expect_identical(pair_metrics(other, frame, na = na), pair_metrics(other, keys, na = na), label = label)
      expect_identical(gs_pairs(other, frame, na = na), gs_pairs(other, keys, na = na), label = label)
      expect_identical(sg_pairs(frame, other, na = na), sg_pairs(keys, other, na = na), label = label)
    }
  }
})

test_that("a missing value in one column does not join rows that differ in another", {
  names <- data.frame(name = c("ANNA", "ANNA", "BEN", "CARL"), second = c(NA, NA, NA, "X"))
  gold <- c(1, 1, 2, 3)
  expect_identical(unclass(pair_counts(names, gold)), c(both = 1, gs = 0, sg = 0, neither = 5))
  expect_identical(unname(pair_metrics(names, gold)[["precision"]]), 1)
  # Every row but CARL's has a missing value: they share no label.
  expect_identical(unclass(pair_counts(names, gold, na = "singleton")), c(both = 0, gs = 1, sg = 0, neither = 5))
  expect_identical(unclass(pair_counts(names, gold, na = "drop")), c(both = 0, gs = 0, sg = 0, neither = 0))
})

test_that("values that would run together when pasted stay apart", {
  frame <- data.frame(x = c("a b", "a", "1", "11"), y = c("c", "b c", "11", "1"))
  expect_identical(unclass(pair_counts(frame, c(1, 1, 2, 2))), c(both = 0, gs = 2, sg = 0, neither = 4))
})

test_that("a tibble, a single column and an empty frame", {
  frame <- data.frame(x = c(2L, 2L, 5L, NA), y = c("p", "p", "p", "p"))
  gold <- c(1, 2, 2, 2)
  expect_identical(pair_metrics(frame["x"], gold), pair_metrics(frame$x, gold))
  expect_identical(unclass(pair_counts(data.frame(x = integer()), integer())), c(both = 0, gs = 0, sg = 0, neither = 0))
  skip_if_not_installed("tibble")
  expect_identical(pair_metrics(tibble::as_tibble(frame), gold), pair_metrics(frame, gold))
  expect_identical(label_errors(tibble::as_tibble(frame), gold)$b, label_errors(frame, gold)$b)
})

test_that("data frames that cannot be labels are errors that name the column", {
  expect_snapshot(error = TRUE, {
    pair_counts(data.frame(), integer())
    pair_counts(1:2, data.frame(x = 1:2, y = I(list(1, 2))))
    gs_pairs(data.frame(x = 1:2, m = I(matrix(1:4, 2))), 1:2)
    # The second of two columns of one name is checked too.
    sg_pairs(data.frame(x = 1:2, x = I(list(1, 2)), check.names = FALSE), 1:2)
    # Every column holds one label per row, or none is read.
    pair_counts(structure(list(x = c(1, 2)), class = "data.frame", row.names = 1:4), 1:4)
    gs_pairs(1:2, structure(list(x = 1:2, y = 1:3), class = "data.frame", row.names = 1:2))
    label_errors(structure(list(1:3), class = "data.frame", row.names = 1:2), 1:2)
  })
})
