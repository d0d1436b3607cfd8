# The `na` modes against references built pair by pair, or from their
# definitions: a fresh label for every missing one, or the missing items
# left out.

# Every pair of items (1-based, i < j) and whether each labelling puts it
# together under `na`; under "drop", the pairs with a missing label are gone.
reference_pairs_under <- function(a, b, na) {
  n <- length(a)
  pairs <- which(upper.tri(diag(n)), arr.ind = TRUE)
  pairs <- pairs[order(pairs[, 1], pairs[, 2]), , drop = FALSE]
  i <- pairs[, 1]
  j <- pairs[, 2]
  # identical(): NA equals NA, NaN equals NaN, and the two differ.
  together <- function(x) {
    same <- vapply(seq_along(i), function(k) identical(x[i[k]], x[j[k]]), logical(1))
    if (na == "singleton") same & !is.na(x[i]) else same
  }
  keep <- if (na == "drop") !(is.na(a[i]) | is.na(a[j]) | is.na(b[i]) | is.na(b[j])) else rep(TRUE, length(i))
  in_a <- together(a)[keep]
  in_b <- together(b)[keep]
  pairs <- unname(pairs[keep, , drop = FALSE])
  counts <- c(both = sum(in_a & in_b), gs = sum(in_b & !in_a), sg = sum(in_a & !in_b), neither = sum(!in_a & !in_b))
  storage.mode(counts) <- "double"
  list(gs = pairs[in_b & !in_a, , drop = FALSE], sg = pairs[in_a & !in_b, , drop = FALSE], counts = counts)
}

sorted_rows <- function(pairs) {
  unname(pairs[order(pairs[, 1], pairs[, 2]), , drop = FALSE])
}

random_missing_labels <- function(n) {
  switch(sample(c("double", "character", "factor", "integer"), 1),
    double = sample(c(1.5, 2, -3, NA, NaN), n, replace = TRUE),
    character = sample(c("p", "q", NA), n, replace = TRUE),
    factor = factor(sample(c("u", "v", "w", NA), n, replace = TRUE)),
    integer = sample(c(1L, 2L, NA), n, replace = TRUE)
  )
}

test_that("the three modes list and count the pairs of the pair-by-pair reference", {
  set.seed(21)
  for (case in 1:60) {
    n <- sample(0:25, 1)
    a <- random_missing_labels(n)
    b <- random_missing_labels(n)
    for (na in c("label", "singleton", "drop")) {
      expected <- reference_pairs_under(a, b, na)
      label <- sprintf("case %d, na = \"%s\"", case, na)
      expect_identical(sorted_rows(gs_pairs(a, b, one_based = TRUE, na = na)), expected$gs, label = label)
      expect_identical(sorted_rows(sg_pairs(a, b, one_based = TRUE, na = na)), expected$sg, label = label)
      expect_identical(unclass(pair_counts(a, b, na = na)), expected$counts, label = label)
    }
  }
})

test_that("singleton is a fresh label for every missing one, drop leaves the items out", {
  set.seed(22)
  fresh <- function(x) ifelse(is.na(x), paste0("missing ", seq_along(x)), as.character(x))
  for (case in 1:40) {
    n <- sample(2:30, 1)
    a <- random_missing_labels(n)
    b <- random_missing_labels(n)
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
