# Installs what is missing of the packages that DESCRIPTION names, from R's
# configured repository: those kelto builds and is tested with (Depends,
# Imports, LinkingTo, Suggests) and, for each NEED given, those of the field
# `Config/Needs/NEED` (such as `bench` or `docs`). DESCRIPTION is the one place
# where a development dependency is declared.
# Usage: Rscript tools/install-deps.R [NEED ...]
needs <- commandArgs(trailingOnly = TRUE)
description <- read.dcf("DESCRIPTION")

# "Rcpp (>= 1.0.8), testthat" -> name and version requirement of each entry.
parse_packages <- function(field) {
  if (!field %in% colnames(description) || is.na(description[, field])) return(NULL)
  entries <- trimws(strsplit(description[, field], ",")[[1]])
  entries <- entries[nzchar(entries)]
  pattern <- "^([A-Za-z0-9.]+)\\s*(\\(\\s*([<>=!]+)\\s*([0-9.-]+)\\s*\\))?$"
  malformed <- entries[!grepl(pattern, entries)]
  if (length(malformed) > 0) {
    stop("DESCRIPTION, field ", field, ": cannot read ", paste(malformed, collapse = ", "), call. = FALSE)
  }
  data.frame(
    package = sub(pattern, "\\1", entries),
    operator = sub(pattern, "\\3", entries),
    version = sub(pattern, "\\4", entries),
    stringsAsFactors = FALSE
  )
}

need_fields <- grep("^Config/Needs/", colnames(description), value = TRUE)
unknown <- setdiff(needs, sub("^Config/Needs/", "", need_fields))
if (length(unknown) > 0) {
  stop(
    "DESCRIPTION has no Config/Needs/", unknown[[1]], " field; the needs it declares are: ",
    paste(sub("^Config/Needs/", "", need_fields), collapse = ", "),
    call. = FALSE
  )
}
fields <- c("Depends", "Imports", "LinkingTo", "Suggests", paste0("Config/Needs/", needs))
wanted <- do.call(rbind, lapply(fields, parse_packages))
base_packages <- rownames(utils::installed.packages(lib.loc = .Library, priority = "base"))
wanted <- wanted[!wanted$package %in% c("R", base_packages), , drop = FALSE]

satisfied <- function(package, operator, version) {
  if (!nzchar(system.file(package = package))) return(FALSE)
  if (!nzchar(operator)) return(TRUE)
  installed <- utils::packageVersion(package)
  isTRUE(do.call(operator, list(installed, package_version(version))))
}
unmet <- function() {
  unique(wanted$package[!mapply(satisfied, wanted$package, wanted$operator, wanted$version)])
}
missing <- unmet()

if (length(missing) == 0) {
  cat(sprintf("dependencies: all present (%s)\n", paste(unique(wanted$package), collapse = ", ")))
  quit(status = 0)
}

writable <- Filter(function(path) file.access(path, 2) == 0, .libPaths())
lib <- if (length(writable) > 0) writable[[1]] else Sys.getenv("R_LIBS_USER")
dir.create(lib, recursive = TRUE, showWarnings = FALSE)
.libPaths(c(lib, .libPaths()))
cat(sprintf("dependencies: installing %s into %s\n", paste(missing, collapse = ", "), lib))
# The build output of each package is kept apart and shown only if it fails.
logs <- file.path(tempdir(), "install-logs")
dir.create(logs, showWarnings = FALSE)
# Packages build side by side, each with a few compile jobs: about one job a
# core in all.
cores <- max(1L, parallel::detectCores())
packages_at_once <- max(1L, cores %/% 2L)
Sys.setenv(MAKEFLAGS = paste0("-j", max(2L, cores %/% packages_at_once)))
utils::install.packages(missing, lib = lib, quiet = TRUE, keep_outputs = logs, Ncpus = packages_at_once)
still_missing <- unmet()
if (length(still_missing) > 0) {
  for (log in list.files(logs, pattern = "\\.out$", full.names = TRUE)) {
    cat(readLines(log), sep = "\n")
  }
  stop("could not install: ", paste(still_missing, collapse = ", "), call. = FALSE)
}
