# First and later calls in fresh R processes, with and without the advice to
# back a result with transparent huge pages, on memory that other work has
# left in small pieces.
#
# Usage, from the repository root after `make install`:
#   R_LIBS=build/lib Rscript bench/first_call.R [GIGABYTES]
# GIGABYTES (default: all but 3 GB of the free memory) are taken and left
# half-freed in 4 kB holes while the calls run. Linux only.
args <- commandArgs(trailingOnly = TRUE)
meminfo <- readLines("/proc/meminfo")
free_gb <- as.numeric(gsub("[^0-9]", "", grep("^MemAvailable:", meminfo, value = TRUE))) * 1024 / 1e9
gigabytes <- if (length(args) >= 1) as.numeric(args[[1]]) else max(0, free_gb - 3)
rscript <- file.path(R.home("bin"), "Rscript")
vmstat <- function(field) {
  line <- grep(paste0("^", field, " "), readLines("/proc/vmstat"), value = TRUE)
  as.numeric(sub(".* ", "", line))
}

# One fresh process: five calls of `call`, a full collection before each.
calls_in_fresh_process <- function(call, threads) {
  code <- sprintf(
    paste(
      "suppressPackageStartupMessages(library(kelto)); kelto::set_threads(%d);",
      "source('bench/workloads.R'); Rcpp::sourceCpp('bench/contenders.cpp');",
      "labels <- make_workload('dense', 1.9365); rows <- 74981280;",
      "times <- replicate(5, { invisible(gc()); system.time(x <- %s)[['elapsed']] });",
      "cat(times, '\\n')"
    ),
    threads, call
  )
  out <- system2(rscript, c("-e", shQuote(code)), stdout = TRUE)
  as.numeric(strsplit(trimws(out[length(out)]), " +")[[1]])
}

ready <- tempfile("fragmented")
if (gigabytes > 0) {
  system2(rscript, c("-e", shQuote(sprintf(
    "Rcpp::sourceCpp('bench/fragment_memory.cpp'); hold_fragmented(%f, '%s')", gigabytes, ready
  ))), wait = FALSE)
  while (!file.exists(ready)) Sys.sleep(0.2)
}

contenders <- c(
  write_limit = "write_limit_threads(rows, %d, FALSE)",
  write_limit_huge_pages = "write_limit_threads(rows, %d, TRUE)",
  kelto = "generate_sg_pairs_int(labels$grouping, labels$compared)"
)
results <- list()
for (threads in unique(c(1, 8, kelto::get_threads()))) {
  for (name in names(contenders)) {
    stalls <- vmstat("compact_stall")
    times <- calls_in_fresh_process(sub("%d", threads, contenders[[name]], fixed = TRUE), threads)
    results[[length(results) + 1]] <- data.frame(
      contender = name, threads = threads, first_s = times[1], later_median_s = median(times[-1]),
      compact_stalls = vmstat("compact_stall") - stalls
    )
  }
}
unlink(ready)
cat(sprintf("75 million rows (600 MB) per call; %.1f GB taken and left in 4 kB holes\n", gigabytes))
print(do.call(rbind, results), digits = 3, row.names = FALSE)
