# Benchmark of pair_metrics() against the adjusted Rand index of mclust,
# aricode and scikit-learn, and against pair_counts().
#
# Usage, from the repository root: make bench-metrics (installs bench, mclust
# and aricode when missing), or after `make install`:
#   R_LIBS=build/lib Rscript bench/metrics.R
# scikit-learn runs in /usr/bin/python3 (Debian's python3-sklearn) and is
# left out when that Python cannot import it.
suppressPackageStartupMessages({
  library(kelto)
  library(mclust)
  library(aricode)
})

iterations <- 5
python <- "/usr/bin/python3"
options(width = 250)

have_sklearn <- file.exists(python) &&
  system2(python, c("-c", shQuote("import sklearn")), stdout = FALSE, stderr = FALSE) == 0

source(file.path("bench", "score_workloads.R"))

# mclust tabulates every combination of labels, which R refuses past 2^31
# cells; that case is reported as failing rather than timed.
time_mclust <- function(workload) {
  value <- tryCatch(adjustedRandIndex(workload$system, workload$reference), error = function(e) NULL)
  if (is.null(value)) {
    return(c(seconds = NA, value = NA))
  }
  c(seconds = median_seconds(mclust = adjustedRandIndex(workload$system, workload$reference))[[1]], value = value)
}

time_sklearn <- function(workload) {
  if (!have_sklearn) {
    return(c(seconds = NA, value = NA))
  }
  files <- c(tempfile(), tempfile())
  on.exit(unlink(files))
  writeBin(workload$system, files[1])
  writeBin(workload$reference, files[2])
  out <- system2(python, c(file.path("bench", "sklearn_ari.py"), files, iterations), stdout = TRUE)
  fields <- as.numeric(strsplit(out[length(out)], " ")[[1]])
  c(seconds = fields[2], value = fields[1])
}

set.seed(20261221)
rows <- list()
for (items in c(1e6, 1e7)) {
  for (labels in c(10, 1000, 1e6)) {
    workload <- make_workload(items, labels)
    metrics <- pair_metrics(workload$system, workload$reference)
    kelto_times <- median_seconds(
      pair_metrics = pair_metrics(workload$system, workload$reference),
      pair_counts = pair_counts(workload$system, workload$reference),
      aricode = ARI(workload$system, workload$reference)
    )
    mclust_run <- time_mclust(workload)
    sklearn_run <- time_sklearn(workload)
    peers <- c(mclust = mclust_run[["value"]], aricode = ARI(workload$system, workload$reference),
               sklearn = sklearn_run[["value"]])
    rows[[length(rows) + 1]] <- data.frame(
      items = format(items, big.mark = ",", scientific = FALSE),
      labels = format(labels, big.mark = ",", scientific = FALSE),
      pair_metrics = kelto_times[["pair_metrics"]],
      pair_counts = kelto_times[["pair_counts"]],
      mclust = mclust_run[["seconds"]],
      aricode = kelto_times[["aricode"]],
      sklearn = sklearn_run[["seconds"]],
      adjusted_rand = metrics[["adjusted_rand"]],
      largest_difference = max(abs(peers - metrics[["adjusted_rand"]]), na.rm = TRUE)
    )
    cat(".")
  }
}
cat("\n")
results <- do.call(rbind, rows)
fastest_peer <- pmin(results$mclust, results$aricode, results$sklearn, na.rm = TRUE)
results$fastest_peer_over_kelto <- fastest_peer / results$pair_metrics
results$metrics_over_counts <- results$pair_metrics / results$pair_counts

cat(sprintf("Medians of %d runs, seconds; NA: the contender fails or is not installed.\n\n", iterations))
print(results, digits = 3, row.names = FALSE)
cat(sprintf(
  "\npair_metrics at least as fast as the fastest peer everywhere: %s; within 1.1 times pair_counts: %s\n",
  all(results$fastest_peer_over_kelto >= 1), all(results$metrics_over_counts <= 1.1)
))
