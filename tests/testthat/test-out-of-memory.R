# Running out of memory in native code is an R error that says what could
# not be allocated and for what, for labels of every type. Each case runs in
# a child R process whose address space (ulimit -v) holds R and the labels,
# but not the codes of the labels.

# The output of `code` (lines of R) run in a child R process with kelto
# loaded, on one thread, whose address space is limited to `kilobytes`.
limited_child <- function(code, kilobytes = NULL) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c("library(kelto)", "options(kelto.threads = 1)", code), script)
  command <- sprintf("exec %s --vanilla %s", shQuote(file.path(R.home("bin"), "Rscript")), shQuote(script))
  if (!is.null(kilobytes)) {
    command <- sprintf("ulimit -v %.0f && %s", kilobytes, command)
  }
  libraries <- paste0("R_LIBS=", shQuote(paste(.libPaths(), collapse = .Platform$path.sep)))
  suppressWarnings(system2("bash", c("-c", shQuote(command)), stdout = TRUE, stderr = TRUE, env = libraries))
}

test_that("out of memory while coding labels of any type names the coding and the labels", {
  skip_on_cran()
  skip_if_not(identical(Sys.info()[["sysname"]], "Linux"), "address-space limit set by ulimit -v")
  skip_if(grepl("asan", Sys.getenv("LD_PRELOAD")), "AddressSanitizer reserves more than the limit")
  # The address space that R takes with kelto loaded, in kB.
  vm_size <- 'cat(sub("\\\\D*(\\\\d+).*", "\\\\1", grep("^VmSize", readLines("/proc/self/status"), value = TRUE)))'
  base <- as.numeric(limited_child(vm_size))
  expect_gt(base, 0)
  # Two distinct labels, so that no numbering needs more than a few
  # kilobytes: the codes of the labels (4 bytes each) are the first large
  # array. The limit leaves half of that room past R and the labels.
  cases <- list(
    double = list(items = 1e8, bytes = 8, labels = "rep_len(c(0.5, 1.5), items)"),
    character = list(items = 1e8, bytes = 8, labels = "rep_len(c(\"a\", \"b\"), items)"),
    logical = list(items = 1e8, bytes = 4, labels = "rep_len(c(TRUE, FALSE), items)"),
    raw = list(items = 2e8, bytes = 1, labels = "rep_len(as.raw(1:2), items)")
  )
  calls <- c("pair_counts(x, x)", "pair_metrics(x, x)", "gs_pairs(x, x)", "sample_pairs(x, x, 1, kind = \"sg\")")
  for (type in names(cases)) {
    case <- cases[[type]]
    output <- limited_child(
      c(
        sprintf("items <- %.0f", case$items),
        paste("x <-", case$labels),
        sprintf("calls <- %s", paste(deparse(calls), collapse = "")),
        "for (call in calls) cat(tryCatch({ eval(str2lang(call)); 'no error' }, error = conditionMessage), '\\n', sep = '')"
      ),
      kilobytes = base + case$items * (case$bytes + 2) / 1000
    )
    expected <- sprintf(
      "^cannot allocate [0-9.]+ [kMGT]B for the coding of %s labels$",
      format(case$items, big.mark = ",", scientific = FALSE)
    )
    expect_length(output, length(calls))
    expect_match(output, expected, all = TRUE, label = paste(type, "labels:", paste(output, collapse = "\n")))
  }
})
