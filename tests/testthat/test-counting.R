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

# pair_counts() from the sizes of the labels and of the cells of the
# contingency table.
counts_from_table <- function(a, b) {
  pairs <- function(sizes) sum(as.numeric(sizes) * (as.numeric(sizes) - 1) / 2)
  in_both <- pairs(table(a, b))
  in_a <- pairs(table(a))
  in_b <- pairs(table(b))
  c(both = in_both, gs = in_b - in_both, sg = in_a - in_both, neither = pairs(length(a)) - in_a - in_b + in_both)
}

# `n` items, 70% of them in one cell of the contingency table: sorted by
# either labelling or by both, a run of equal labels holds the middle of the
# items, where the threads' shares of the counting meet.
dominant_cell <- function(n) {
  in_cell <- runif(n) < 0.7
  list(
    a = ifelse(in_cell, 1L, sample(2:6, n, replace = TRUE)),
    b = ifelse(in_cell, 1L, sample(2:6, n, replace = TRUE))
  )
}

test_that("counts are exact on every thread count, beyond what a pair matrix can list", {
  set.seed(8)
  cases <- list(
    # 65,537 items in one label of `b`: one item more than a pair matrix can
    # list every pair of.
    one_label = list(labels = list(a = seq_len(65537), b = rep(1L, 65537)), threads = 1:3),
    dominant_cell = list(labels = dominant_cell(65537), threads = 1:3),
    # 100,000 items in four equal cells of a two-by-two table: the labels
    # and cells end where the shares of two threads meet.
    four_cells = list(labels = list(a = rep(1:2, each = 50000), b = rep(1:2, times = 50000)), threads = 2),
    dominant_cell_100000 = list(labels = dominant_cell(1e5), threads = 2)
  )
  for (name in names(cases)) {
    labels <- cases[[name]]$labels
    expected <- counts_from_table(labels$a, labels$b)
    for (threads in cases[[name]]$threads) {
      counts <- with_threads(threads, pair_counts(labels$a, labels$b))
      expect_identical(unclass(counts), expected, label = sprintf("%s on %d threads", name, threads))
    }
  }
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
