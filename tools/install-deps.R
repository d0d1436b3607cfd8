# Installs the named packages that are missing, from R's configured
# repository, into the first writable library (or the user library).
packages <- commandArgs(trailingOnly = TRUE)
installed <- function(pkg) requireNamespace(pkg, quietly = TRUE)
missing <- packages[!vapply(packages, installed, logical(1))]
if (length(missing) > 0) {
  writable <- Filter(function(path) file.access(path, 2) == 0, .libPaths())
  lib <- if (length(writable) > 0) writable[[1]] else Sys.getenv("R_LIBS_USER")
  dir.create(lib, recursive = TRUE, showWarnings = FALSE)
  .libPaths(c(lib, .libPaths()))
  message("Installing ", paste(missing, collapse = ", "), " into ", lib)
  utils::install.packages(missing, lib = lib, Ncpus = max(1L, parallel::detectCores() %/% 2L))
  still_missing <- missing[!vapply(missing, installed, logical(1))]
  if (length(still_missing) > 0) {
    stop("Could not install: ", paste(still_missing, collapse = ", "), call. = FALSE)
  }
}
