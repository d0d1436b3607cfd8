# gs_pairs() and sg_pairs(): the pairs one labelling puts together and the
# other splits, with 0-based or 1-based positions.

test_that("integer and factor labels in group order, 0-based, give the routines' matrices", {
  a <- c(3L, 1L, 3L, 2L, 1L, 3L, 2L)
  b <- factor(c("p", "p", "q", "q", "r", "r", "s"))
  expect_identical(unname(gs_pairs(a, b, one_based = FALSE, order = "group")), generate_gs_pairs_int(a, b))
  expect_identical(unname(sg_pairs(a, b, one_based = FALSE, order = "group")), generate_sg_pairs_int(a, b))
})

# Two labellings of n items with few labels of one random type each, so that
# groups are large and pairs of every kind occur.
random_labelling <- function(n) {
  switch(sample(c("character", "double", "logical", "factor", "integer"), 1),
    character = sample(c(letters[1:3], NA), n, replace = TRUE),
    double = sample(c(0.5, 1.5, NaN, NA), n, replace = TRUE),
    logical = sample(c(TRUE, FALSE, NA), n, replace = TRUE),
    factor = factor(sample(c("u", "v", "w"), n, replace = TRUE), levels = c("w", "u", "v")),
    integer = sample(c(-1L, 7L, NA), n, replace = TRUE)
  )
}

test_that("the listed pairs are those one labelling puts together and the other splits", {
  set.seed(3)
  for (i in 1:40) {
    n <- sample(0:14, 1)
    a <- random_labelling(n)
    b <- random_labelling(n)
    expected <- brute_force_answers(a, b)
    for (one_based in c(FALSE, TRUE)) {
      expect_identical(kelto_answers(a, b, one_based), expected)
    }
  }
})

test_that("rows are 1-based in position order by default, or as the routines list them", {
  # Label 2 of `b` is met after label 1 but its group comes first.
  a <- c("x", "y", "x", "y", "x")
  b <- c(1, 1, 1, 2, 2)
  rows <- function(...) matrix(c(...), ncol = 2, byrow = TRUE)
  expect_identical(unname(gs_pairs(a, b)), rows(1L, 2L, 2L, 3L, 4L, 5L))
  expect_identical(unname(gs_pairs(a, b, order = "group")), rows(4L, 5L, 1L, 2L, 2L, 3L))
  expect_identical(unname(gs_pairs(a, b, one_based = FALSE, order = "group")), rows(3L, 4L, 0L, 1L, 1L, 2L))
  expect_identical(unname(sg_pairs(a, b)), rows(1L, 5L, 2L, 4L, 3L, 5L))
  expect_identical(unname(sg_pairs(a, b, order = "group")), rows(2L, 4L, 1L, 5L, 3L, 5L))
  expect_identical(unname(sg_pairs(a, b, one_based = FALSE)), rows(0L, 4L, 1L, 3L, 2L, 4L))
  expect_identical(unname(sg_pairs(integer(), integer())), matrix(integer(), ncol = 2))
})

test_that("every listing names its columns and takes the same na modes", {
  system <- c(1, 1, NA, 2, 2, 1)
  gold <- c("p", "q", "q", "q", NA, "p")
  for (na in c("label", "singleton", "drop")) {
    full <- gs_pairs(system, gold, na = na)
    expect_identical(colnames(full), c("first", "second"))
    chunks <- list()
    pairs_chunked(system, gold, function(pairs, first_row) {
      chunks[[length(chunks) + 1]] <<- pairs
    }, kind = "gs", chunk_size = 1, na = na)
    expect_identical(do.call(rbind, chunks), full, label = na)
    expect_identical(sample_pairs(system, gold, nrow(full), kind = "gs", na = na), full, label = na)
  }
})
