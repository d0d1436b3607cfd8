# Runs `code` (lines of R) in a child R process that finds the packages this
# one finds, or only those of `library_path` when given. Returns the exit
# status and the output, stderr included, so that a crash is a status of its
# own rather than the end of the test run.
run_in_child <- function(code, library_path = .libPaths(), env = character()) {
  script <- tempfile("child", fileext = ".R")
  on.exit(unlink(script))
  writeLines(code, script)
  libraries <- paste0("R_LIBS=", shQuote(paste(library_path, collapse = .Platform$path.sep)))
  output <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
    stdout = TRUE, stderr = TRUE, env = c(libraries, env)
  ))
  status <- attr(output, "status")
  list(status = if (is.null(status)) 0L else status, output = as.vector(output))
}
