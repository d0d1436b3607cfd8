# Pair metrics. Expected values are worked out by hand from the pair counts
# (both, gs, sg, neither), so that they do not restate the code; the
# degenerate cases are scikit-learn's.

metric_names <- c("precision", "recall", "f1", "rand", "adjusted_rand", "fowlkes_mallows", "jaccard")

expect_metrics <- function(labels_a, labels_b, expected, label) {
  got <- pair_metrics(labels_a, labels_b)
  expect_s3_class(got, "kelto_pair_metrics")
  got <- unclass(got)
  expect_identical(names(got), metric_names, label = label)
  expect_equal(got, setNames(expected, metric_names), tolerance = 1e-14, label = label)
}

test_that("the formulas on hand-worked cases", {
  cases <- list(
    # both 1, gs 2, sg 1, neither 2; ARI 2 (1 * 2 - 2 * 1) / ... = 0.
    small = list(c(1, 1, 2, 2), c(5, 5, 5, 7), c(1 / 2, 1 / 3, 2 / 5, 3 / 6, 0, 1 / sqrt(6), 1 / 4)),
    # both 0, gs 2, sg 2, neither 2: below chance, ARI 2 (0 - 4) / (8 + 8).
    crossed = list(c(1, 1, 2, 2), c(1, 2, 1, 2), c(0, 0, 0, 1 / 3, -1 / 2, 0, 0)),
    # both 1, gs 2, sg 3, neither 9: ARI 2 (9 - 6) / (3 * 11 + 4 * 12) = 2 / 27.
    six = list(c(1, 1, 1, 2, 2, 3), c(1, 1, 2, 2, 3, 3), c(1 / 4, 1 / 3, 2 / 7, 10 / 15, 2 / 27, 1 / sqrt(12), 1 / 6))
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    expect_metrics(case[[1]], case[[2]], case[[3]], name)
  }
  # Swapping the roles swaps precision and recall.
  swapped <- pair_metrics(c(1, 1, 2, 2, 3, 3), c(1, 1, 1, 2, 2, 3))
  expect_equal(swapped[c("precision", "recall")], c(precision = 1 / 3, recall = 1 / 4))
})

test_that("degenerate cases take scikit-learn's values, undefined ratios are NA", {
  cases <- list(
    no_items = list(integer(), integer(), c(NA, NA, NA, 1, 1, 0, NA)),
    one_item = list(1, 2, c(NA, NA, NA, 1, 1, 0, NA)),
    # A hand-written ARI is 0 / 0 here.
    one_cluster_each = list(c(1, 1, 1), c(2, 2, 2), c(1, 1, 1, 1, 1, 1, 1)),
    identical_singletons = list(1:4, 4:1, c(NA, NA, NA, 1, 1, 0, NA)),
    a_merges_everything = list(rep(1, 4), 1:4, c(0, NA, 0, 0, 0, 0, 0)),
    a_splits_everything = list(1:4, rep(1, 4), c(NA, 0, 0, 0, 0, 0, 0))
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    expect_metrics(case[[1]], case[[2]], as.double(case[[3]]), name)
  }
})

test_that("the metrics follow the counts of every pair on random cases", {
  set.seed(11)
  for (i in 1:80) {
    n <- sample(0:40, 1)
    a <- sample(sample(1:6, 1), n, replace = TRUE)
    b <- if (i %% 4 == 0) a else sample(sample(1:6, 1), n, replace = TRUE)
    together_a <- outer(a, a, "==")[upper.tri(diag(n))]
    together_b <- outer(b, b, "==")[upper.tri(diag(n))]
    both <- sum(together_a & together_b)
    sg <- sum(together_a & !together_b)
    gs <- sum(!together_a & together_b)
    neither <- sum(!together_a & !together_b)
    ratio <- function(x, y) if (y == 0) NA else x / y
    all <- both + gs + sg + neither
    # Hubert and Arabie's form: the index less its expectation under chance.
    expected_both <- (both + sg) * (both + gs) / all
    ari <- if (gs + sg == 0) 1 else (both - expected_both) / (((both + sg) + (both + gs)) / 2 - expected_both)
    expected <- c(
      ratio(both, both + sg), ratio(both, both + gs), ratio(2 * both, 2 * both + gs + sg),
      if (all == 0) 1 else (both + neither) / all, ari,
      if (both == 0) 0 else both / sqrt((both + sg) * (both + gs)), ratio(both, both + gs + sg)
    )
    expect_metrics(a, b, expected, paste("case", i))
  }
})

test_that("the metrics match scikit-learn on real clusterings", {
  # Computed with scikit-learn 1.2.1 (labels_true = the classes, labels_pred
  # = the clusters); precision, recall, F1 and Jaccard from its
  # pair_confusion_matrix().
  cases <- list(
    iris_average = list(
      cutree(hclust(dist(iris[1:4]), "average"), k = 3), iris$Species,
      c(0.8191681735985533, 0.8628571428571429, 0.8404452690166976, 0.8922595078299776,
        0.7591987071071522, 0.8407289157574822, 0.7248)
    ),
    states_complete = list(
      cutree(hclust(dist(scale(state.x77))), k = 4), state.region,
      c(0.3316582914572864, 0.44, 0.37822349570200575, 0.6457142857142857,
        0.1372819472616633, 0.38200739291433355, 0.2332155477031802)
    ),
    mtcars_ward = list(
      cutree(hclust(dist(scale(mtcars[-2])), "ward.D2"), k = 3), mtcars$cyl,
      c(0.7237569060773481, 0.7844311377245509, 0.7528735632183908, 0.8266129032258065,
        0.6196658166449703, 0.7534835454542156, 0.6036866359447005)
    )
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    expect_equal(unname(unclass(pair_metrics(case[[1]], case[[2]]))), case[[3]], tolerance = 1e-12, label = name)
  }
})
