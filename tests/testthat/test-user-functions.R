test_that("integer and factor labels give the generators' matrices", {
  a <- c(3L, 1L, 3L, 2L, 1L, 3L, 2L)
  b <- factor(c("p", "p", "q", "q", "r", "r", "s"))
  expect_identical(unname(gs_pairs(a, b)), generate_gs_pairs_int(a, b))
  expect_identical(unname(sg_pairs(a, b)), generate_sg_pairs_int(a, b))
})

test_that("other atomic labels are compared by value", {
  grouping <- c(1L, 1L, 1L, 1L)
  cases <- list(
    double = list(labels = c(1.5, 1.7, 1.5, NA), rows = c(0L, 1L, 0L, 3L, 1L, 2L, 1L, 3L, 2L, 3L)),
    # NA equals NA, NaN equals NaN, and the two differ.
    missing = list(labels = c(NA, NaN, NA, NaN), rows = c(0L, 1L, 0L, 3L, 1L, 2L, 2L, 3L)),
    character = list(labels = c("a", "b", "a", NA), rows = c(0L, 1L, 0L, 3L, 1L, 2L, 1L, 3L, 2L, 3L)),
    logical = list(labels = c(TRUE, NA, NA, FALSE), rows = c(0L, 1L, 0L, 2L, 0L, 3L, 1L, 3L, 2L, 3L)),
    complex = list(labels = c(1i, 1i, 2i, 1 + 1i), rows = c(0L, 2L, 0L, 3L, 1L, 2L, 1L, 3L, 2L, 3L)),
    raw = list(labels = as.raw(c(1, 1, 2, 2)), rows = c(0L, 2L, 0L, 3L, 1L, 2L, 1L, 3L))
  )
  for (name in names(cases)) {
    expected <- matrix(cases[[name]]$rows, ncol = 2, byrow = TRUE)
    expect_identical(unname(sg_pairs(grouping, cases[[name]]$labels)), expected, label = name)
    expect_identical(unname(gs_pairs(cases[[name]]$labels, grouping)), expected, label = name)
  }
  # Doubles group by value too: 1.5 and 1.7 are two groups.
  expect_identical(nrow(sg_pairs(c(1.5, 1.7, 1.5, 1.7), 1:4)), 2L)
})

test_that("one_based adds one to every position", {
  a <- c("x", "x", "y", "y")
  b <- c(5, 5, 5, 7)
  expect_identical(gs_pairs(a, b, one_based = TRUE), gs_pairs(a, b) + 1L)
  expect_identical(unname(gs_pairs(a, b, one_based = TRUE)), matrix(c(1L, 3L, 2L, 3L), ncol = 2, byrow = TRUE))
  expect_identical(unname(sg_pairs(integer(), integer(), one_based = TRUE)), matrix(integer(), ncol = 2))
})

test_that("bad arguments are errors that name the argument", {
  expect_error(gs_pairs(1:3, 1:4), "`labels_a` and `labels_b` must have the same length.*`labels_a` has 3 elements, `labels_b` has 4 elements")
  expect_error(pair_counts(1, 1:2), "`labels_a` has 1 element, `labels_b` has 2 elements")
  expect_error(sg_pairs(list(1, 2), 1:2), "`labels_a` must be an atomic vector.*not an object of type \"list\"")
  expect_error(sg_pairs(1:2, data.frame(x = I(list(1, 2)))), "Column `x` of `labels_b` must be an atomic vector.*type \"list\"")
  expect_error(pair_counts(NULL, NULL), "`labels_a` must be an atomic vector.*not NULL")
  # A compact sequence: refused without being expanded.
  expect_error(pair_counts(1:2^31, 1:2^31), "`labels_a` has 2,147,483,648 elements; at most 2,147,483,647 labels are supported")
  expect_error(gs_pairs(1:2, 1:2, one_based = NA), "`one_based` must be TRUE or FALSE")
  expect_error(gs_pairs(1:2, 1:2, one_based = "yes"), "`one_based` must be TRUE or FALSE, not an object of type \"character\"")
})

test_that("pair_counts counts the rows of gs_pairs and sg_pairs", {
  set.seed(7)
  for (i in 1:60) {
    n <- sample(0:60, 1)
    a <- sample(c(letters[1:sample(1:6, 1)], NA), n, replace = TRUE)
    b <- sample(sample(1:8, 1), n, replace = TRUE) + 0.5
    counts <- pair_counts(a, b)
    both <- sum(vapply(split(seq_len(n), paste(a, b)), function(x) choose(length(x), 2), 0))
    expect_identical(unclass(counts), c(
      both = both, gs = nrow(gs_pairs(a, b)), sg = nrow(sg_pairs(a, b)),
      neither = choose(n, 2) - both - nrow(gs_pairs(a, b)) - nrow(sg_pairs(a, b))
    ))
  }
  expect_identical(unclass(pair_counts(integer(), integer())), c(both = 0, gs = 0, sg = 0, neither = 0))
})

test_that("counts print as whole numbers, not in scientific notation", {
  counts <- pair_counts(seq_len(200000), rep(1L, 200000))
  expect_output(print(counts), "neither *\n +0 +19,999,900,000 +0 +0")
  # Shares of the counts print as numbers do.
  expect_output(print(pair_counts(c(1, 1, 2), c(1, 1, 1)) / 4), "0.25 +0.50 +0.00 +0.00")
})
