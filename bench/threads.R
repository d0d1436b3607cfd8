# Listing from several threads against the write limit from as many, and a
# chunked listing of more than 2^31 rows.
#
# Usage, from the repository root after `make install`:
#   R_LIBS=build/lib Rscript bench/threads.R
# Needs Rcpp; Linux for the memory figure. bench/first_call.R times first
# calls in fresh processes, bench/interrupt.R the return from Ctrl-C.
suppressPackageStartupMessages(library(kelto))
source(file.path("bench", "workloads.R"))
Rcpp::sourceCpp(file.path("bench", "contenders.cpp"))
options(width = 200)

iterations <- 5
all_threads <- get_threads()
thread_counts <- unique(c(1, 2, 4, 8, all_threads))

# Medians of `iterations` calls, each after a full collection: freeing the
# previous 600 MB result belongs to that result, not to the next call.
median_seconds <- function(...) {
  calls <- as.list(substitute(list(...)))[-1]
  env <- parent.frame()
  vapply(calls, function(call) {
    median(replicate(iterations, {
      invisible(gc())
      system.time(result <- eval(call, env))[["elapsed"]]
    }))
  }, 0)
}

# The dense workload at 75 million rows: 10 groups of 3,873 items, every
# compared label distinct.
labels <- make_workload("dense", 1.9365)
rows <- nrow(generate_sg_pairs_int(labels$grouping, labels$compared))
dense <- do.call(rbind, lapply(thread_counts, function(threads) {
  set_threads(threads)
  times <- median_seconds(
    routine = sg_pairs(labels$grouping, labels$compared, one_based = FALSE, order = "group"),
    position_1_based = sg_pairs(labels$grouping, labels$compared),
    write_limit = write_limit_threads(rows, threads, FALSE)
  )
  data.frame(threads = threads, rows = rows, routine_s = times[["routine"]],
    position_1_based_s = times[["position_1_based"]], write_limit_s = times[["write_limit"]])
}))
dense$routine_speedup <- dense$routine_s[1] / dense$routine_s
dense$routine_over_write_limit <- dense$routine_s / dense$write_limit_s
dense$position_over_write_limit <- dense$position_1_based_s / dense$write_limit_s
cat("Dense workload, medians of", iterations, "runs\n")
print(dense, digits = 3, row.names = FALSE)
at_8 <- dense[dense$threads == 8, ]
cat(sprintf(
  "\n8 threads: %.2f times faster than 1 (target >= 3); %.2f times the 8-thread write limit (target <= 1.5)\n",
  dense$routine_s[1] / at_8$routine_s, at_8$routine_s / at_8$write_limit_s
))

# One chunked listing of 70,000 items in one group, all compared labels
# distinct: 2,449,965,000 rows, in chunks of ten million; time and peak
# memory measured in a fresh process.
set_threads(NULL)
chunked <- system2(file.path(R.home("bin"), "Rscript"), file.path("bench", "chunked.R"), stdout = TRUE)
chunked <- as.numeric(strsplit(chunked[length(chunked)], " ")[[1]])
names(chunked) <- c("rows", "seconds", "peak_bytes", "chunk_bytes")
single_rate <- rows / dense$routine_s[dense$threads == all_threads]
cat(sprintf(
  "\nChunked: %s rows in %.1f s, %.0f million rows/s = %.2f times the single-matrix rate (target > 0.5); peak %.0f MB = %.2f chunks (target < 3)\n",
  format(chunked[["rows"]], big.mark = ","), chunked[["seconds"]], chunked[["rows"]] / chunked[["seconds"]] / 1e6,
  chunked[["rows"]] / chunked[["seconds"]] / single_rate, chunked[["peak_bytes"]] / 1e6,
  chunked[["peak_bytes"]] / chunked[["chunk_bytes"]]
))
