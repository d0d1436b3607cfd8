# labels_from_links(): the connected components of the links, checked
# against a union-find written plainly in R.

reference_components <- function(links, n) {
  parent <- seq_len(n)
  find <- function(i) {
    while (parent[i] != i) i <- parent[i]
    i
  }
  for (k in seq_len(nrow(links))) {
    roots <- c(find(links[k, 1]), find(links[k, 2]))
    parent[max(roots)] <- min(roots)
  }
  roots <- vapply(seq_len(n), find, 1)
  match(roots, unique(roots))
}

random_links <- function(n) {
  count <- if (n == 0) 0 else sample(0:(2 * n), 1)
  # Few distinct items now and then, for repeats and self-links.
  items <- if (n > 0 && runif(1) < 0.3) sample(n, sample(min(n, 4), 1)) else seq_len(n)
  matrix(items[sample.int(length(items), 2 * count, replace = TRUE)], ncol = 2)
}

test_that("labels are the components, numbered in order of first appearance", {
  set.seed(61)
  forms <- list(
    integer = function(links) links,
    double = function(links) links + 0,
    frame = function(links) data.frame(from = links[, 1], to = as.double(links[, 2]))
  )
  for (case in 1:150) {
    n <- sample(0:60, 1)
    links <- random_links(n)
    expected <- reference_components(links, n)
    form <- sample(names(forms), 1)
    label <- sprintf("case %d, %s links", case, form)
    expect_identical(labels_from_links(forms[[form]](links), n), expected, label = label)
    # The components do not depend on the order of the rows or of their ends.
    shuffled <- links[sample.int(nrow(links)), 2:1, drop = FALSE]
    expect_identical(labels_from_links(shuffled, n), expected, label = label)
  }
})

test_that("the components of a long chain and of many links, as labels of either side", {
  n <- 2e5
  set.seed(62)
  order <- sample(n)
  chain <- cbind(order[-n], order[-1])
  # identical() alone: a diff of long vectors would take minutes.
  expect_true(identical(labels_from_links(chain, n), rep(1L, n)))
  # Every item linked to its partner two apart: two components, odd and even.
  expect_true(identical(labels_from_links(cbind(seq_len(n - 2), seq_len(n - 2) + 2), n), rep(1:2, n / 2)))
  clusters <- labels_from_links(rbind(c(1, 2), c(2, 3), c(5, 4)), 5)
  expect_identical(clusters, c(1L, 1L, 1L, 2L, 2L))
  expect_identical(unclass(pair_counts(clusters, c(1, 1, 2, 2, 2)))[["both"]], 2)
})

test_that("links that are not positions from 1 to n are errors that name the first bad row", {
  expect_snapshot(error = TRUE, {
    labels_from_links(cbind(c(1, 2, 3), c(2, 0, 9)), 3)
    labels_from_links(cbind(c(1L, NA), c(2L, 1L)), 3)
    labels_from_links(data.frame(a = c(1, 1), b = c(2, 2.5)), 3)
    labels_from_links(cbind(1, 4), 3)
    labels_from_links(cbind(1, 2), -1)
    labels_from_links(cbind(1, 2), NA)
    labels_from_links(1:4, 4)
    labels_from_links(matrix(1:6, ncol = 3), 4)
    labels_from_links(cbind(c("1", "2"), c("2", "1")), 2)
    labels_from_links(data.frame(a = 1, b = factor("x")), 2)
  })
})
