# Runs the test suite against the installed package and ends with a
# "N passed, N failed" line; exits non-zero on any failure or error.
# A developer's run, as devtools::test() makes it: snapshots are compared
# and the tests that CRAN is spared run too.
# Usage: Rscript tools/run-tests.R [i/n]: with i/n, only the i-th of every n
# test files (by name), so that n slow runs (under valgrind) can share the
# cores.
Sys.setenv(NOT_CRAN = "true")
library(testthat)
library(kelto)
shard <- commandArgs(trailingOnly = TRUE)
filter <- NULL
if (length(shard) > 0) {
  shard <- as.integer(strsplit(shard[[1]], "/", fixed = TRUE)[[1]])
  stopifnot(length(shard) == 2, !anyNA(shard), shard[[1]] >= 1, shard[[1]] <= shard[[2]])
  names <- sub("^test-(.*)\\.R$", "\\1", sort(list.files("tests/testthat", "^test-.*\\.R$")))
  mine <- names[(seq_along(names) - 1) %% shard[[2]] == shard[[1]] - 1]
  filter <- paste0("^(", paste(mine, collapse = "|"), ")$")
}
results <- as.data.frame(test_dir(
  "tests/testthat",
  filter = filter,
  package = "kelto",
  load_package = "installed",
  reporter = SummaryReporter$new(show_praise = FALSE),
  stop_on_failure = FALSE
))
failed <- sum(results$failed) + sum(results$error)
passed <- sum(results$passed)
skipped <- sum(results$skipped)
cat(sprintf("tests: %d passed, %d failed, %d skipped\n", passed, failed, skipped))
quit(status = if (failed > 0 || passed == 0) 1 else 0)
