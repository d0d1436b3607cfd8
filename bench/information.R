# Benchmark of information_metrics() against pair_metrics() and against the
# AMI, NMI and NVI of aricode and scikit-learn's adjusted_mutual_info_score,
# on 10^7 items with about 10, 1,000 and 10^6 labels a side.
#
# Usage, from the repository root: make bench-information (installs bench
# and aricode when missing), or after `make install`:
#   R_LIBS=build/lib Rscript bench/information.R [ITEMS]
# Each peer runs in a process of its own, stopped after `cap` seconds;
# scikit-learn runs in /usr/bin/python3 (Debian's python3-sklearn) and is
# left out when that Python cannot import it.
suppressPackageStartupMessages(library(kelto))

args <- commandArgs(trailingOnly = TRUE)
items <- if (length(args) > 0) as.numeric(args[[1]]) else 1e7
iterations <- 5
cap <- 60
python <- "/usr/bin/python3"
options(width = 250)

have_sklearn <- file.exists(python) &&
  system2(python, c("-c", shQuote("import sklearn")), stdout = FALSE, stderr = FALSE) == 0
have_aricode <- requireNamespace("aricode", quietly = TRUE)

source(file.path("bench", "score_workloads.R"))

# Runs `command` with `args`, stopped after `cap` seconds; its last line of
# output holds the value and the median seconds, NA when it did not finish.
capped <- function(command, args) {
  out <- suppressWarnings(system2("timeout", c(cap, command, args), stdout = TRUE, stderr = FALSE))
  status <- attr(out, "status")
  if (!is.null(status) || length(out) == 0) {
    return(c(value = NA, seconds = NA))
  }
  fields <- as.numeric(strsplit(out[length(out)], " ")[[1]])
  c(value = fields[1], seconds = fields[2])
}

# One peer's score in an R process of its own: one call, and more up to
# `iterations` while they take less than 5 seconds in all.
time_aricode <- function(file, score) {
  if (!have_aricode) {
    return(c(value = NA, seconds = NA))
  }
  code <- sprintf(paste(
    "w <- readRDS('%s'); seconds <- numeric()",
    "repeat { start <- proc.time()[['elapsed']]; value <- aricode::%s(w$system, w$reference)",
    "seconds <- c(seconds, proc.time()[['elapsed']] - start)",
    "if (length(seconds) >= %d || sum(seconds) > 5) break }",
    "cat(sprintf('%%.17g %%.6g\\n', value, median(seconds)))",
    sep = "; "
  ), file, score, iterations)
  capped(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)))
}

time_sklearn <- function(files) {
  if (!have_sklearn) {
    return(c(value = NA, seconds = NA))
  }
  # One call: past 10^6 items a single call takes seconds.
  capped(python, c(file.path("bench", "sklearn_ari.py"), files, 1, "adjusted_mutual_info_score"))
}

set.seed(20261221)
rows <- list()
for (labels in c(10, 1000, 1e6)) {
  workload <- make_workload(items, labels)
  scores <- information_metrics(workload$system, workload$reference)
  counts <- kelto:::contingency_counts(workload$system, workload$reference, "label", "bench")
  times <- median_seconds(
    information_metrics = information_metrics(workload$system, workload$reference),
    pair_metrics = pair_metrics(workload$system, workload$reference),
    counts = kelto:::contingency_counts(workload$system, workload$reference, "label", "bench"),
    sums = .Call(kelto:::`_kelto_information_of_counts`, counts$cells, counts$a, counts$b)
  )
  data_file <- tempfile(fileext = ".rds")
  saveRDS(workload, data_file, compress = FALSE)
  label_files <- c(tempfile(), tempfile())
  writeBin(workload$system, label_files[1])
  writeBin(workload$reference, label_files[2])
  peers <- list(
    aricode_AMI = time_aricode(data_file, "AMI"),
    aricode_NMI = time_aricode(data_file, "NMI"),
    aricode_NVI = time_aricode(data_file, "NVI"),
    sklearn_AMI = time_sklearn(label_files)
  )
  unlink(c(data_file, label_files))
  rows[[length(rows) + 1]] <- data.frame(
    items = format(items, big.mark = ",", scientific = FALSE),
    labels = format(labels, big.mark = ",", scientific = FALSE),
    distinct_sizes = sprintf("%d x %d", length(unique(counts$a)), length(unique(counts$b))),
    information_metrics = times[["information_metrics"]],
    pair_metrics = times[["pair_metrics"]],
    over_pair_metrics = times[["information_metrics"]] / times[["pair_metrics"]],
    cells_stand_in = times[["counts"]],
    sums_and_emi = times[["sums"]],
    aricode_AMI = peers$aricode_AMI[["seconds"]],
    aricode_NMI = peers$aricode_NMI[["seconds"]],
    aricode_NVI = peers$aricode_NVI[["seconds"]],
    sklearn_AMI = peers$sklearn_AMI[["seconds"]],
    ami = scores[["ami"]],
    from_sklearn = abs(peers$sklearn_AMI[["value"]] - scores[["ami"]]),
    from_aricode = abs(peers$aricode_AMI[["value"]] - scores[["ami"]])
  )
  cat(".")
}
cat("\n")
results <- do.call(rbind, rows)
cat(sprintf(
  "%d cores, kelto on %d threads. Medians of up to %d runs, seconds; NA: did not finish in %d s, or not installed.\n",
  parallel::detectCores(), get_threads(), iterations, cap
))
cat("cells_stand_in: the contingency counts information_metrics() takes; sums_and_emi: the native sums from them.\n\n")
print(results, digits = 3, row.names = FALSE)
