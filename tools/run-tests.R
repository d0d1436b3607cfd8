# Runs the test suite against the installed package and ends with a
# "N passed, N failed" line; exits non-zero on any failure or error.
# A developer's run, as devtools::test() makes it: snapshots are compared
# and the tests that CRAN is spared run too.
Sys.setenv(NOT_CRAN = "true")
library(testthat)
library(kelto)
results <- as.data.frame(test_dir(
  "tests/testthat",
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
