# Runs the test suite against the installed package and ends with a
# "N passed, N failed" line; exits non-zero on any failure or error.
# A developer's run, as devtools::test() makes it: snapshots are compared
# and the tests that CRAN is spared run too.
# Usage: Rscript tools/run-tests.R [DIR]: with DIR, several runs share the
# test files, so that slow runs (under valgrind) can share the cores: each
# run takes the next file that no run has claimed (by creating DIR/<file>,
# which only one can), largest files first, until none is left.
Sys.setenv(NOT_CRAN = "true")
library(testthat)
library(kelto)

run_files <- function(filter = NULL) {
  as.data.frame(test_dir(
    "tests/testthat",
    filter = filter,
    package = "kelto",
    load_package = "installed",
    reporter = SummaryReporter$new(show_praise = FALSE),
    stop_on_failure = FALSE
  ))
}

claims <- commandArgs(trailingOnly = TRUE)
if (length(claims) == 0) {
  results <- run_files()
} else {
  files <- list.files("tests/testthat", "^test-.*\\.R$", full.names = TRUE)
  files <- files[order(-file.size(files))]
  results <- list()
  for (file in basename(files)) {
    if (dir.create(file.path(claims[[1]], file), showWarnings = FALSE)) {
      name <- sub("^test-(.*)\\.R$", "\\1", file)
      results[[file]] <- run_files(paste0("^", name, "$"))
    }
  }
  results <- do.call(rbind, results)
}
failed <- sum(results$failed) + sum(results$error)
passed <- sum(results$passed)
skipped <- sum(results$skipped)
cat(sprintf("tests: %d passed, %d failed, %d skipped\n", passed, failed, skipped))
# A run that found every file claimed passes nothing, and fails nothing.
quit(status = if (failed > 0 || (passed == 0 && length(claims) == 0)) 1 else 0)
