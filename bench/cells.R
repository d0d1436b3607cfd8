# Benchmark of label_cells(), cluster_metrics(), label_errors() and
# information_metrics() against pair_metrics() on 10^7 items, with about
# 10^6, 3 x 10^6, 1,000 and 10 labels in each labelling; medians of 5 runs
# in one R process.
#
# Usage, from the repository root, after `make install`:
#   R_LIBS=build/lib Rscript bench/cells.R [THREADS]
# THREADS (default: every core) sets the option kelto.threads. Another
# library holding an older kelto can be timed the same way, for its
# label_errors(): functions it lacks are left out.
suppressPackageStartupMessages(library(kelto))

iterations <- 5
items <- 1e7
args <- commandArgs(trailingOnly = TRUE)
if (length(args) > 0) options(kelto.threads = as.numeric(args[[1]]))

# The reference: `labels` random labels; the system's output: the same with
# 30% of the items given a random label.
make_workload <- function(labels) {
  reference <- sample.int(labels, items, replace = TRUE)
  system <- reference
  moved <- runif(items) < 0.3
  system[moved] <- sample.int(labels, sum(moved), replace = TRUE)
  list(system = system, reference = reference)
}

contenders <- c(
  "pair_metrics", "label_cells", "cluster_metrics", "label_errors", "information_metrics"
)
available <- contenders[vapply(contenders, exists, TRUE, envir = asNamespace("kelto"), inherits = FALSE)]
available <- intersect(available, getNamespaceExports("kelto"))

median_seconds <- function(f, workload) {
  f(workload$system, workload$reference)
  times <- vapply(seq_len(iterations), function(i) {
    system.time(f(workload$system, workload$reference))[["elapsed"]]
  }, numeric(1))
  stats::median(times)
}

cat(sprintf(
  "kelto %s, %d cores, %s threads; %s items, medians of %d runs (seconds)\n",
  utils::packageVersion("kelto"), parallel::detectCores(), format(get_threads()),
  format(items, big.mark = ",", scientific = FALSE), iterations
))
set.seed(1)
rows <- lapply(c(3e6, 1e6, 1000, 10), function(labels) {
  workload <- make_workload(labels)
  times <- vapply(available, function(name) {
    median_seconds(getExportedValue("kelto", name), workload)
  }, numeric(1))
  data.frame(
    labels = format(labels, big.mark = ",", scientific = FALSE),
    as.list(round(times, 3)),
    as.list(stats::setNames(round(times[-1] / times[["pair_metrics"]], 2), paste0(available[-1], "/pm")))
  )
})
print(do.call(rbind, rows), row.names = FALSE)
