test_that("group order with 0-based positions is the routines' matrix", {
  a <- c(3L, 1L, 3L, 2L, 1L, 3L, 2L)
  b <- c(1L, 1L, 2L, 2L, 3L, 3L, 4L)
  expect_identical(unname(sg_pairs(a, b, one_based = FALSE, order = "group")), generate_sg_pairs_int(a, b))
  expect_identical(unname(gs_pairs(b, a, one_based = FALSE, order = "group")), generate_gs_pairs_int(b, a))
  # The default: sorted by position, 1-based.
  expect_identical(unname(sg_pairs(a, b)), matrix(c(1L, 3L, 1L, 6L, 2L, 5L, 3L, 6L, 4L, 7L), ncol = 2, byrow = TRUE))
})

test_that("position order does not change when the labels are renamed or change type", {
  set.seed(12)
  for (i in 1:40) {
    n <- sample(2:60, 1)
    a <- sample(1:5, n, replace = TRUE)
    b <- sample(c(1:4, NA), n, replace = TRUE)
    renamed_a <- sample(c(-7L, 1e6L, 42L, NA, 3L))[a]
    renamed_b <- paste0("id-", sample(100, 5))[match(b, c(1:4, NA))]
    for (listing in list(gs_pairs, sg_pairs)) {
      rows <- listing(a, b)
      expect_identical(listing(renamed_a, renamed_b), rows)
      expect_identical(listing(as.character(a), as.double(b)), rows)
      expect_false(is.unsorted(rows[, 1] * 1e4 + rows[, 2], strictly = TRUE))
    }
  }
})

test_that("1-based positions index R vectors directly", {
  species <- iris$Species
  clusters <- rep(1:3, 50)
  rows <- unname(sg_pairs(species, clusters))
  expect_true(all(species[rows[, 1]] == species[rows[, 2]]))
  expect_true(all(clusters[rows[, 1]] != clusters[rows[, 2]]))
  expect_identical(max(rows), 150L)
})

test_that("bad orders are errors that say what was expected", {
  expect_snapshot(error = TRUE, {
    gs_pairs(1:3, 1:3, order = "sorted")
    sg_pairs(1:3, 1:3, order = c("group", "position"))
    sg_pairs(1:3, 1:3, order = NA)
  })
})
