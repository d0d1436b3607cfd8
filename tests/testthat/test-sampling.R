test_that("sampled rows are distinct rows of the listing, in its order", {
  set.seed(41)
  labels <- chained_labels(300, 1:3, 1:4)
  for (kind in c("gs", "sg")) {
    full <- (if (kind == "gs") gs_pairs else sg_pairs)(labels$a, labels$b)
    keys <- full[, 1] * 1e4 + full[, 2]
    for (size in c(0, 1, 17, 1000)) {
      drawn <- sample_pairs(labels$a, labels$b, size, kind = kind)
      drawn_keys <- drawn[, 1] * 1e4 + drawn[, 2]
      expect_identical(nrow(drawn), as.integer(size))
      expect_true(all(drawn_keys %in% keys))
      expect_false(is.unsorted(drawn_keys, strictly = TRUE))
    }
    expect_identical(sample_pairs(labels$a, labels$b, nrow(full), kind = kind), full)
  }
})

test_that("set.seed() reproduces a draw, 1-based or 0-based", {
  a <- rep(1:3, 20)
  b <- rep(1:4, 15)
  set.seed(3)
  drawn <- sample_pairs(a, b, 10, kind = "sg")
  set.seed(3)
  expect_identical(sample_pairs(a, b, 10, kind = "sg", one_based = FALSE) + 1L, drawn)
})

test_that("every row is drawn about equally often", {
  # Six rows: (1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4).
  set.seed(42)
  drawn <- replicate(3000, paste(sample_pairs(rep(1, 4), 1:4, 1, kind = "sg"), collapse = "-"))
  counts <- table(drawn)
  expect_identical(length(counts), 6L)
  # 500 expected for each; 100 is about five standard deviations.
  expect_true(all(abs(counts - 500) < 100))
})

test_that("sizes past the listing or not a count are clear errors", {
  expect_snapshot(error = TRUE, {
    sample_pairs(rep(1, 4), 1:4, 7, kind = "sg")
    sample_pairs(rep(1, 2), 1:2, 2, kind = "sg")
    # format() alone would write 1e+05.
    sample_pairs(rep(1, 2), 1:2, 1e5, kind = "sg")
    sample_pairs(1:4, 1:4, -1)
    sample_pairs(1:4, 1:4, NA)
  })
})
