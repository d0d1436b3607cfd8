# Benchmark of label coding: pair_counts() and gs_pairs() on character and
# double labels against the same labels as integers, which need no coding,
# on each thread count in turn, side by side in one run.
#
# Usage, from the repository root after `make install`:
#   R_LIBS=build/lib Rscript bench/labels.R [threads ...]
# (threads 1 and 4 by default). Needs bench.
suppressPackageStartupMessages(library(kelto))

items <- 1e7
iterations <- 5
thread_counts <- as.integer(commandArgs(trailingOnly = TRUE))
if (length(thread_counts) == 0) thread_counts <- c(1L, 4L)
options(width = 200)

# Record ids drawn from `distinct` values; the system's labels differ from
# the gold standard's on a few items, which gives gs_pairs() rows to list.
make_labels <- function(distinct, moved) {
  set.seed(distinct)
  gold <- sample.int(distinct, items, replace = TRUE)
  system <- gold
  at <- sample.int(items, moved)
  system[at] <- sample.int(distinct, moved, replace = TRUE)
  list(system = system, gold = gold)
}

as_type <- function(ids, type) {
  switch(type,
    integer = ids,
    double = ids * 1000 + 0.5,
    character = sprintf("rec%07d", ids)
  )
}

median_seconds <- function(run) {
  timing <- bench::mark(run(), iterations = iterations, check = FALSE, memory = FALSE, filter_gc = FALSE)
  as.numeric(timing$median)
}

workloads <- list(
  "5e6 distinct" = list(distinct = 5e6, moved = 1e5),
  "100 distinct" = list(distinct = 100, moved = 100)
)

results <- list()
for (workload in names(workloads)) {
  ids <- make_labels(workloads[[workload]]$distinct, workloads[[workload]]$moved)
  labels <- lapply(
    c(integer = "integer", double = "double", character = "character"),
    function(type) list(a = as_type(ids$system, type), b = as_type(ids$gold, type))
  )
  rows <- nrow(gs_pairs(labels$integer$a, labels$integer$b))
  for (threads in thread_counts) {
    old <- set_threads(threads)
    timings <- lapply(labels, function(x) {
      c(
        pair_counts = median_seconds(function() pair_counts(x$a, x$b)),
        gs_pairs = median_seconds(function() gs_pairs(x$a, x$b))
      )
    })
    set_threads(old)
    for (fun in c("pair_counts", "gs_pairs")) {
      key <- paste(workload, threads, fun)
      results[[key]] <- data.frame(
        workload = workload,
        threads = threads,
        "function" = fun,
        rows = if (fun == "gs_pairs") rows else NA,
        integer_s = timings$integer[[fun]],
        double_s = timings$double[[fun]],
        character_s = timings$character[[fun]],
        double_over_integer = timings$double[[fun]] / timings$integer[[fun]],
        character_over_integer = timings$character[[fun]] / timings$integer[[fun]],
        check.names = FALSE
      )
      print(results[[key]], digits = 3, row.names = FALSE)
    }
  }
  rm(labels)
  invisible(gc())
}

cat("\n", format(items, big.mark = ","), " items; medians of ", iterations,
  " runs in one process; target: every ratio at most 2.\n",
  sep = ""
)
print(do.call(rbind, results), digits = 3, row.names = FALSE)
