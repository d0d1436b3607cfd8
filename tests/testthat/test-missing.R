# The `na` modes against their definitions: a fresh label for every missing
# one, or the missing items left out. test-listing.R checks the listings and
# counts of every mode against the pair-by-pair reference.

test_that("singleton is a fresh label for every missing one, drop leaves the items out", {
  set.seed(22)
  fresh <- function(x) ifelse(is.na(x), paste0("missing ", seq_along(x)), as.character(x))
  for (case in 1:40) {
    n <- sample(2:30, 1)
    a <- random_labels_of_type(n)
    b <- random_labels_of_type(n)
    kept <- which(!is.na(a) & !is.na(b))
    label <- paste("case", case)
    expect_identical(pair_metrics(a, b, na = "singleton"), pair_metrics(fresh(a), fresh(b)), label = label)
    expect_identical(pair_metrics(a, b, na = "drop"), pair_metrics(a[kept], b[kept]), label = label)
    singleton <- label_errors(a, b, na = "singleton")
    renamed <- label_errors(fresh(a), fresh(b))
    for (side in c("a", "b")) {
      expect_identical(singleton[[side]][-1], renamed[[side]][-1], label = label)
    }
    expect_identical(label_errors(a, b, na = "drop"), label_errors(a[kept], b[kept]), label = label)
    expect_identical(pair_metrics(a, b), pair_metrics(a, b, na = "label"), label = label)
  }
})

test_that("NaN is missing under singleton and drop only", {
  a <- c(NA, NaN, NA, NaN)
  b <- c(1, 1, 1, 1)
  expect_identical(unclass(pair_counts(a, b)), c(both = 2, gs = 4, sg = 0, neither = 0))
  expect_identical(unclass(pair_counts(a, b, na = "singleton")), c(both = 0, gs = 6, sg = 0, neither = 0))
  expect_identical(unclass(pair_counts(a, b, na = "drop")), c(both = 0, gs = 0, sg = 0, neither = 0))
})

test_that("a large group of missing labels need not overflow a listing", {
  n <- 70000
  system <- seq_len(n)
  gold <- rep(NA_character_, n)
  expect_error(gs_pairs(system, gold), "too many pairs to list", class = "kelto_error_native")
  expect_identical(nrow(gs_pairs(system, gold, na = "singleton")), 0L)
  expect_identical(nrow(gs_pairs(system, gold, na = "drop")), 0L)
  expect_identical(sum(pair_counts(system, gold, na = "drop")), 0)
})

test_that("fresh labels for missing ones never collide with labels present", {
  top <- .Machine$integer.max
  cases <- list(
    near_top = c(top - 1L, NA, NA, 5L),
    near_bottom = c(-top + 1L, NA, NA, 5L),
    whole_range = c(top, -top, NA, NA, 0L)
  )
  for (name in names(cases)) {
    x <- cases[[name]]
    counts <- pair_counts(x, rep(1L, length(x)), na = "singleton")
    expect_identical(counts[["both"]], 0, label = name)
    expect_identical(counts[["sg"]], 0, label = name)
  }
})

test_that("a bad `na` is an error that names it", {
  expect_snapshot(error = TRUE, {
    pair_counts(1:2, 1:2, na = "omit")
    gs_pairs(1:2, 1:2, na = NA)
    pair_metrics(1:2, 1:2, na = c("label", "drop"))
    label_errors(1:2, 1:2, na = TRUE)
  })
})
