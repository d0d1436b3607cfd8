# gs_pairs() and sg_pairs(): the pairs one labelling puts together and the
# other splits, with 0-based or 1-based positions.

test_that("integer and factor labels give the routines' matrices", {
  a <- c(3L, 1L, 3L, 2L, 1L, 3L, 2L)
  b <- factor(c("p", "p", "q", "q", "r", "r", "s"))
  expect_identical(gs_pairs(a, b), generate_gs_pairs_int(a, b))
  expect_identical(sg_pairs(a, b), generate_sg_pairs_int(a, b))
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

test_that("one_based numbers the items from 1 and keeps the order of the rows", {
  # Label 2 of `b` is met after label 1 but its group comes first.
  a <- c("x", "y", "x", "y", "x")
  b <- c(1, 1, 1, 2, 2)
  expect_identical(gs_pairs(a, b), matrix(c(3L, 4L, 0L, 1L, 1L, 2L), ncol = 2, byrow = TRUE))
  expect_identical(gs_pairs(a, b, one_based = TRUE), matrix(c(4L, 5L, 1L, 2L, 2L, 3L), ncol = 2, byrow = TRUE))
  expect_identical(sg_pairs(a, b, one_based = TRUE), matrix(c(2L, 4L, 1L, 5L, 3L, 5L), ncol = 2, byrow = TRUE))
  expect_identical(sg_pairs(integer(), integer(), one_based = TRUE), matrix(integer(), ncol = 2))
})
