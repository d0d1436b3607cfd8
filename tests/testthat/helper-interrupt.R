# Runs `listing` (R code, a long listing) in a child R process, sends the
# child SIGINT `wait` seconds after the listing has started, and returns the
# child's output and the seconds from the signal to the child's interrupt
# handler. The child then lists a few pairs, to show it still works.
# `setup` (R code) runs in the child before the clock starts.
interrupt_listing <- function(listing, threads = 1, wait = 0.3, timeout = 120, setup = NULL) {
  dir <- tempfile("interrupt")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  script <- file.path(dir, "child.R")
  ready <- file.path(dir, "ready")
  out <- file.path(dir, "out")
  writeLines(c(
    "library(kelto)",
    sprintf("options(kelto.threads = %d)", threads),
    setup,
    "result <- tryCatch({",
    sprintf("  writeLines(as.character(Sys.getpid()), %s)", deparse(ready)),
    paste0("  ", listing),
    "  'finished'",
    "}, interrupt = function(e) sprintf('interrupted at %.6f', as.numeric(Sys.time())))",
    "cat(result, '\\n')",
    "cat('after', nrow(gs_pairs(c(1, 1, 2), c(1, 1, 1))), '\\n')"
  ), script)
  library_path <- paste0("R_LIBS=", shQuote(paste(.libPaths(), collapse = .Platform$path.sep)))
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
    stdout = out, stderr = out, wait = FALSE, env = library_path
  )
  wait_for <- function(done) {
    give_up <- Sys.time() + timeout
    while (!done() && Sys.time() < give_up) Sys.sleep(0.01)
  }
  wait_for(function() file.exists(ready) && length(readLines(ready, warn = FALSE)) == 1)
  pid <- as.integer(readLines(ready))
  Sys.sleep(wait)
  signalled <- Sys.time()
  tools::pskill(pid, tools::SIGINT)
  finished <- function() file.exists(out) && any(grepl("^after", readLines(out, warn = FALSE)))
  wait_for(finished)
  output <- readLines(out, warn = FALSE)
  handled <- regmatches(output, regexpr("(?<=interrupted at )[0-9.]+", output, perl = TRUE))
  list(
    output = output,
    seconds = if (length(handled) == 1) as.numeric(handled) - as.numeric(signalled) else NA_real_
  )
}
