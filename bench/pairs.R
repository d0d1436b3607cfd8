# Benchmark of the pair listing against the straightforward algorithm, a
# data.table self-join and the cost of writing the result.
#
# Usage, from the repository root after `make install`:
#   R_LIBS=build/lib Rscript bench/pairs.R
# Needs bench, data.table and Rcpp; Linux for the memory figures.
suppressPackageStartupMessages({
  library(kelto)
  library(data.table)
})
source(file.path("bench", "workloads.R"))
Rcpp::sourceCpp(file.path("bench", "contenders.cpp"))

iterations <- 5
options(width = 250)

# The self-join an R user would write, then the filter: every pair of a
# group, once, whose compared labels differ.
data_table_pairs <- function(grouping, compared) {
  items <- data.table(group = grouping, label = compared, position = seq_along(grouping) - 1L)
  joined <- items[items, on = "group", allow.cartesian = TRUE, nomatch = NULL]
  joined <- joined[position < i.position & label != i.label]
  cbind(joined$position, joined$i.position)
}

# The self-join lists every pair of every group before filtering; where that
# would not fit in memory it runs on a smaller copy of the workload.
join_scale <- c(agree = 0.05, noisy = 0.1, dense = 1, sparse = 1)

median_seconds <- function(...) {
  timings <- bench::mark(..., iterations = iterations, check = FALSE, memory = FALSE, filter_gc = FALSE)
  stats::setNames(as.numeric(timings$median), as.character(timings$expression))
}

peak_memory <- function(workload, contender) {
  out <- system2(file.path(R.home("bin"), "Rscript"), c(file.path("bench", "peak_memory.R"), workload, contender),
    stdout = TRUE
  )
  as.numeric(out[length(out)])
}

results <- list()
for (workload in workload_names) {
  labels <- make_workload(workload)
  rows <- nrow(generate_sg_pairs_int(labels$grouping, labels$compared))
  full <- median_seconds(
    kelto = generate_sg_pairs_int(labels$grouping, labels$compared),
    straightforward = straightforward_pairs(labels$grouping, labels$compared),
    write_limit = write_limit(rows)
  )
  small <- make_workload(workload, join_scale[[workload]])
  joined <- median_seconds(
    kelto = generate_sg_pairs_int(small$grouping, small$compared),
    data_table = data_table_pairs(small$grouping, small$compared)
  )
  result_bytes <- 8 * rows
  results[[workload]] <- data.frame(
    workload = workload,
    items = length(labels$grouping),
    rows = rows,
    kelto_s = full[["kelto"]],
    straightforward_s = full[["straightforward"]],
    speedup = full[["straightforward"]] / full[["kelto"]],
    write_limit_s = full[["write_limit"]],
    kelto_over_write_limit = full[["kelto"]] / full[["write_limit"]],
    join_items = length(small$grouping),
    join_kelto_s = joined[["kelto"]],
    data_table_s = joined[["data_table"]],
    join_speedup = joined[["data_table"]] / joined[["kelto"]],
    kelto_peak_mb = peak_memory(workload, "kelto") / 2^20,
    straightforward_peak_mb = peak_memory(workload, "straightforward") / 2^20,
    memory_budget_mb = (1.2 * result_bytes + 64 * length(labels$grouping)) / 2^20
  )
  print(results[[workload]], digits = 3, row.names = FALSE)
}

table <- do.call(rbind, results)
cat("\nMedians of", iterations, "runs; ratios to kelto.\n")
print(table, digits = 3, row.names = FALSE)
