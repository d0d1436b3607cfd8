# pair_counts(): the four kinds of pairs, counted without listing them.

test_that("pair_counts counts every pair by what the two labellings say of it", {
  set.seed(7)
  for (i in 1:60) {
    n <- sample(0:60, 1)
    a <- sample(c(letters[1:sample(1:6, 1)], NA), n, replace = TRUE)
    b <- sample(sample(1:8, 1), n, replace = TRUE) + 0.5
    expect_identical(unclass(pair_counts(a, b)), brute_force_counts(a, b))
  }
  expect_identical(unclass(pair_counts(integer(), integer())), c(both = 0, gs = 0, sg = 0, neither = 0))
  expect_identical(unclass(pair_counts("a", "b")), c(both = 0, gs = 0, sg = 0, neither = 0))
})

test_that("gs and sg are the numbers of rows that gs_pairs and sg_pairs list", {
  a <- c("x", "y", "x", "y", "x", NA)
  b <- c(1, 1, 1, 2, 2, NA)
  counts <- unclass(pair_counts(a, b))
  expect_identical(counts[c("gs", "sg")], c(gs = nrow(unname(gs_pairs(a, b))), sg = nrow(unname(sg_pairs(a, b)))) + 0)
})

test_that("counts beyond what a pair matrix can list are exact", {
  # Every pair of 65,537 items: one more than a matrix can list.
  expect_identical(
    unclass(pair_counts(seq_len(65537), rep(1L, 65537))),
    c(both = 0, gs = 65537 * 65536 / 2, sg = 0, neither = 0)
  )
  # 100,000 items in four equal cells of a two-by-two table: of the
  # 4,999,950,000 pairs, those within a cell are together in both labellings,
  # those that share only one label are split by the other labelling, and
  # those that share neither are apart in both.
  a <- rep(1:2, each = 50000)
  b <- rep(1:2, times = 50000)
  expect_identical(
    unclass(pair_counts(a, b)),
    c(both = 4 * 25000 * 24999 / 2, gs = 2 * 25000^2, sg = 2 * 25000^2, neither = 2 * 25000^2)
  )
})

test_that("as.data.frame() gives the counts as one row, for data.frame() and rbind() too", {
  counts <- pair_counts(c(1, 1, 2, 2), c(5, 5, 5, 7))
  row <- data.frame(both = 1, gs = 2, sg = 1, neither = 2)
  expect_identical(as.data.frame(counts), row)
  expect_identical(data.frame(k = 2L, counts), cbind(k = 2L, row))
  expect_identical(as.data.frame(counts, row.names = "kmeans"), `rownames<-`(row, "kmeans"))
  expect_identical(
    rbind(as.data.frame(pair_counts(integer(), integer())), as.data.frame(counts)),
    rbind(data.frame(both = 0, gs = 0, sg = 0, neither = 0), row)
  )
})
