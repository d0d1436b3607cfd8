# What the benchmarks of scores share (bench/metrics.R, bench/information.R).

# The reference: `labels` random labels; the system's output: the same with
# 30% of the items given a random label.
make_workload <- function(items, labels) {
  reference <- sample.int(labels, items, replace = TRUE)
  system <- reference
  moved <- runif(items) < 0.3
  system[moved] <- sample.int(labels, sum(moved), replace = TRUE)
  list(system = system, reference = reference)
}

# The median seconds of `iterations` (set by the caller) runs of each
# expression, named by the expression.
median_seconds <- function(...) {
  timings <- bench::mark(..., iterations = iterations, check = FALSE, memory = FALSE, filter_gc = FALSE)
  stats::setNames(as.numeric(timings$median), as.character(timings$expression))
}
