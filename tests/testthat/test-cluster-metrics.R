# B-cubed and cluster-level measures against their definitions, item by
# item and cluster by cluster.

reference_cluster_metrics <- function(a, b) {
  ids_a <- match(a, unique(a))
  ids_b <- match(b, unique(b))
  items <- seq_along(a)
  shares <- vapply(items, function(i) {
    same_cell <- sum(ids_a == ids_a[i] & ids_b == ids_b[i])
    c(same_cell / sum(ids_a == ids_a[i]), same_cell / sum(ids_b == ids_b[i]))
  }, numeric(2))
  members <- function(ids) lapply(unique(ids), function(id) which(ids == id))
  clusters_a <- members(ids_a)
  clusters_b <- members(ids_b)
  found_in <- function(clusters, others) {
    vapply(clusters, function(cluster) any(vapply(others, identical, TRUE, cluster)), TRUE)
  }
  mean_or_na <- function(x) if (length(x) == 0) NA_real_ else mean(x)
  f1 <- function(p, r) if (is.na(p) || is.na(r)) NA_real_ else if (p + r == 0) 0 else 2 * p * r / (p + r)
  bp <- mean_or_na(shares[1, ])
  br <- mean_or_na(shares[2, ])
  cp <- mean_or_na(found_in(clusters_a, clusters_b))
  cr <- mean_or_na(found_in(clusters_b, clusters_a))
  c(
    bcubed_precision = bp, bcubed_recall = br, bcubed_f1 = f1(bp, br),
    cluster_precision = cp, cluster_recall = cr, cluster_f1 = f1(cp, cr)
  )
}

test_that("the measures of random labels are those of their definitions", {
  set.seed(51)
  for (case in 1:60) {
    n <- sample(0:30, 1)
    a <- random_labels_of_type(n)
    b <- if (case %% 5 == 0) a else random_labels_of_type(n)
    got <- cluster_metrics(a, b)
    expect_s3_class(got, "kelto_cluster_metrics")
    expect_equal(unclass(got), reference_cluster_metrics(a, b), label = paste("case", case))
  }
})

test_that("hand-worked cases give their values", {
  cases <- list(
    # One system cluster joins two gold clusters of 2 and 1 items.
    joined = list(a = c(1, 1, 1, 2), b = c(1, 1, 2, 3), values = c(
      (2 / 3 + 2 / 3 + 1 / 3 + 1) / 4, 1, 0.8,
      1 / 2, 1 / 3, 2 * (1 / 2) * (1 / 3) / (5 / 6)
    )),
    identical = list(a = c("x", "y", "y"), b = c(5, 6, 6), values = c(1, 1, 1, 1, 1, 1)),
    # Nothing matches exactly: cluster F1 is 0, not NA.
    crossed = list(a = c(1, 1, 2, 2), b = c(1, 2, 1, 2), values = c(0.5, 0.5, 0.5, 0, 0, 0)),
    none = list(a = integer(), b = integer(), values = rep(NA_real_, 6))
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    expect_equal(unname(unclass(cluster_metrics(case$a, case$b))), case$values, label = name)
  }
})

test_that("the measures print as a table and convert to one row", {
  metrics <- cluster_metrics(c(1, 1, 1, 2), c(1, 1, 2, 3))
  expect_snapshot(print(metrics))
  row <- as.data.frame(metrics)
  expect_identical(dim(row), c(1L, 6L))
  expect_identical(unlist(row), unclass(metrics))
})
