# Labellings whose information scores test-information.R compares with
# scikit-learn's and aricode's, as bench/information_reference.R computed
# them: clusterings of data sets that ship with R against a reference
# labelling, random labellings with many clusters of many sizes, and
# random labellings with a few large clusters. Each case is list(a =
# labels_a, b = labels_b), integer labels.
reference_cases <- function() {
  iris_tree <- stats::cutree(stats::hclust(stats::dist(datasets::iris[1:4]), "average"), k = 3)
  cars_tree <- stats::cutree(stats::hclust(stats::dist(scale(datasets::mtcars)), "complete"), k = 4)
  geyser_tree <- stats::cutree(stats::hclust(stats::dist(datasets::faithful), "ward.D2"), k = 5)
  random <- with_seed(20261221, list(
    a = sample.int(300, 5000, replace = TRUE),
    b = sample.int(40, 5000, replace = TRUE)
  ))
  # Clusters of about 25,000 items: each hypergeometric term of E[MI]
  # spreads over hundreds of counts.
  large <- with_seed(20261222, {
    a <- sample.int(4, 1e5, replace = TRUE)
    b <- a
    moved <- sample.int(1e5, 3e4)
    b[moved] <- sample.int(5, 3e4, replace = TRUE)
    list(a = a, b = b)
  })
  list(
    iris_average_species = list(a = unname(iris_tree), b = as.integer(datasets::iris$Species)),
    mtcars_complete_cyl = list(a = unname(cars_tree), b = as.integer(datasets::mtcars$cyl)),
    faithful_ward_long = list(a = unname(geyser_tree), b = as.integer(datasets::faithful$eruptions > 3)),
    random_300_40 = random,
    large_clusters_4_5 = large,
    # Every cluster of b split in two by a: a finer partition, MI = H(b).
    nested = list(a = rep(1:20, each = 5), b = rep(1:10, each = 10))
  )
}

# The cases where a formula of scikit-learn's has no value, and it says what
# to give.
degenerate_cases <- function() {
  list(
    no_item = list(a = integer(), b = integer()),
    one_item = list(a = 1L, b = 2L),
    one_cluster_each = list(a = rep(1L, 5), b = rep(2L, 5)),
    one_cluster_a = list(a = rep(1L, 4), b = c(1L, 1L, 2L, 2L)),
    one_cluster_b = list(a = c(1L, 1L, 2L, 2L), b = rep(1L, 4)),
    alone_each = list(a = 1:4, b = 4:1),
    alone_a_one_cluster_b = list(a = 1:4, b = rep(1L, 4)),
    one_cluster_a_alone_b = list(a = rep(1L, 4), b = 1:4),
    two_items_apart = list(a = 1:2, b = 1:2),
    independent = list(a = c(1L, 1L, 2L, 2L), b = c(1L, 2L, 1L, 2L))
  )
}

# `value` computed with the random seed set to `seed`, and the caller's
# random state left as it was.
with_seed <- function(seed, value) {
  old <- if (exists(".Random.seed", globalenv())) get(".Random.seed", globalenv())
  on.exit(if (is.null(old)) rm(".Random.seed", envir = globalenv()) else assign(".Random.seed", old, globalenv()))
  set.seed(seed)
  value
}
