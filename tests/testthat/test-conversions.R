# One row for the results of pair_counts() and the metrics: as.data.frame(),
# and generics' tidy() and glance(), registered whenever generics is loaded.

test_that("counts and scores become one row with a column each", {
  counts <- pair_counts(c(1, 1, 2, 2), c(5, 5, 5, 7))
  scores <- pair_metrics(c(1, 1, 2, 2), c(5, 5, 5, 7))
  expect_identical(as.data.frame(counts), data.frame(both = 1, gs = 2, sg = 1, neither = 2))
  expect_identical(as.data.frame(scores), as.data.frame(as.list(unclass(scores))))
  expect_identical(names(as.data.frame(scores)), c("precision", "recall", "f1", "rand", "adjusted_rand", "fowlkes_mallows", "jaccard"))
  # The scores print as the plain vector they hold.
  expect_identical(capture.output(print(scores)), capture.output(print(unclass(scores))))
})

# Lines of R that print the classes and values of tidy() and glance() on
# every result, with generics loaded before kelto or after it.
tidier_script <- function(generics_first) {
  load <- c("library(kelto)", "invisible(loadNamespace(\"generics\"))")
  c(
    if (generics_first) rev(load) else load,
    "counts <- pair_counts(c(1, 1, 2, 2), c(5, 5, 5, 7))",
    "scores <- pair_metrics(c(1, 1, 2, 2), c(5, 5, 5, 7))",
    "clusters <- cluster_metrics(c(1, 1, 2, 2), c(5, 5, 5, 7))",
    "information <- information_metrics(c(1, 1, 2, 2), c(5, 5, 5, 7))",
    "for (generic in c(\"tidy\", \"glance\")) for (x in list(counts, scores, clusters, information)) {",
    "  row <- getExportedValue(\"generics\", generic)(x)",
    "  stopifnot(identical(as.data.frame(row), as.data.frame(x)))",
    "  cat(generic, class(row)[[1]], nrow(row), \"\\n\")",
    "}"
  )
}

test_that("tidy() and glance() give one row, a tibble when tibble is installed", {
  skip_on_cran()
  skip_if_not_installed("generics")
  skip_if_not_installed("tibble")
  expected <- rep(c("tidy tbl_df 1 ", "glance tbl_df 1 "), each = 4)
  for (generics_first in c(TRUE, FALSE)) {
    child <- run_in_child(tidier_script(generics_first))
    expect_identical(child$output, expected, label = paste("generics first:", generics_first))
  }
  # A library with kelto, Rcpp and generics alone: no tibble.
  library_path <- tempfile("library")
  dir.create(library_path)
  on.exit(unlink(library_path, recursive = TRUE))
  for (package in c("kelto", "Rcpp", "generics")) {
    file.symlink(find.package(package), file.path(library_path, package))
  }
  child <- run_in_child(
    c("stopifnot(!requireNamespace(\"tibble\", quietly = TRUE))", tidier_script(FALSE)),
    library_path = library_path, env = "R_LIBS_SITE=' '"
  )
  expect_identical(child$output, rep(c("tidy data.frame 1 ", "glance data.frame 1 "), each = 4))
})
