# R CMD build, then R CMD check --as-cran on the tarball, with rcmdcheck (logs:
# build/check/). Fails on any ERROR or WARNING, and on any NOTE but those
# that begin with a line of tools/allowed-notes.txt.
cat("check-cran: R CMD build, then R CMD check --as-cran (logs: build/check/)\n")
# rcmdcheck records the session's time zone; without TZ, R asks timedatectl,
# which fails noisily where systemd does not run.
if (!nzchar(Sys.getenv("TZ"))) Sys.setenv(TZ = "UTC")
unlink("build/check", recursive = TRUE)
result <- rcmdcheck::rcmdcheck(
  # No LaTeX here, so no PDF manual; no time server, so no clock check.
  args = c("--as-cran", "--no-manual"), check_dir = "build/check", error_on = "never",
  env = c(`_R_CHECK_SYSTEM_CLOCK_` = "0")
)
allowed <- readLines("tools/allowed-notes.txt")
unexpected <- Filter(function(note) !any(startsWith(note, allowed)), result$notes)
if (length(result$errors) + length(result$warnings) > 0) {
  stop("R CMD check found errors or warnings", call. = FALSE)
}
if (length(unexpected) > 0) {
  stop("R CMD check NOTEs not in tools/allowed-notes.txt:\n", paste(unexpected, collapse = "\n"), call. = FALSE)
}
cat("R CMD check --as-cran: no ERROR, no WARNING, no NOTE beyond the allowed ones\n")
