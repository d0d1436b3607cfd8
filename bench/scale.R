# Cost per item from 2 x 10^6 to 10^8 items, next to data.table's radix
# ordering of the grouping labels, its grouped count and (up to 2 x 10^7
# items) its listing of the same rows by a non-equi self-join, on 1 and 8
# threads (or as many as the second argument says): the routine's order and
# position order.
#
# Usage, from the repository root: make bench-scale (or, after make install
# and building build/scale_driver from bench/scale_driver.cpp,
# R_LIBS=build/lib Rscript bench/scale.R [largest item count [threads]]).
# kelto runs from R on one thread; on 1 and 8 threads it runs through
# build/scale_driver, the core without R, on the same labels.
suppressPackageStartupMessages({
  library(kelto)
  library(data.table)
})
args <- commandArgs(trailingOnly = TRUE)
largest <- if (length(args) > 0) as.numeric(args[[1]]) else 1e8
many <- if (length(args) > 1) as.integer(args[[2]]) else 8L
driver <- file.path("build", "scale_driver")
options(width = 250)
# Without it, listings from R use every core.
set_threads(1)

# One label shared by half the items, every other label by two items: the
# many small clusters of entity resolution.
sparse <- function(n) {
  set.seed(4)
  keys <- sample.int(1e9 - 1, n / 2)
  grouping <- sample(rep(keys, 2))
  compared <- seq_len(n)
  compared[sample(n, n / 2)] <- 0L
  list(grouping = grouping, compared = compared)
}

# Entity resolution: every reference label held by a pair of items, a
# quarter of the items moved to labels of their own in the labelling being
# evaluated; the listing is of the pairs it splits (gs_pairs(a, b)).
entity_resolution <- function(n) {
  set.seed(6)
  keys <- sample.int(1e9 - 1, n / 2)
  grouping <- sample(rep(keys, 2))
  compared <- grouping
  moved <- sample(n, n / 4)
  compared[moved] <- sample.int(1e9 - 1, length(moved))
  list(grouping = grouping, compared = compared)
}

# data.table's best listing of the same rows: a non-equi self-join within
# the grouping labels, filtered on the compared labels, sorted as kelto's
# position order.
data_table_listing <- function(labels) {
  items <- data.table(a = labels$compared, b = labels$grouping, pos = seq_along(labels$grouping))
  joined <- items[items,
    on = .(b, pos > pos), nomatch = NULL, allow.cartesian = TRUE,
    .(first = i.pos, second = x.pos, a_first = i.a, a_second = x.a)
  ]
  joined <- joined[a_first != a_second, .(first, second)]
  setorder(joined, first, second)
  joined
}

# Many cells: 10^6 labels in each labelling, half the items agreeing.
contingency <- function(n) {
  set.seed(5)
  grouping <- sample.int(1e6, n, replace = TRUE)
  compared <- grouping
  moved <- sample(n, n / 2)
  compared[moved] <- sample.int(1e6, length(moved), replace = TRUE)
  list(grouping = grouping, compared = compared)
}

# Labels on a lattice of two consecutive Fibonacci numbers, which flooded a
# multiplicative hash.
lattice <- function() {
  x <- as.integer(outer(seq_len(400L) * 46368L, seq_len(400L) * 75025L, "+"))
  list(grouping = x, compared = x)
}

workloads <- list(
  list(name = "sparse", items = 2e6, make = function() sparse(2e6)),
  list(name = "sparse", items = 2e7, make = function() sparse(2e7)),
  list(name = "sparse", items = 4e7, make = function() sparse(4e7)),
  list(name = "sparse", items = 1e8, make = function() sparse(1e8)),
  list(name = "er", items = 2e6, make = function() entity_resolution(2e6)),
  list(name = "er", items = 2e7, make = function() entity_resolution(2e7)),
  list(name = "er", items = 4e7, make = function() entity_resolution(4e7)),
  list(name = "er", items = 1e8, make = function() entity_resolution(1e8)),
  list(name = "contingency", items = 1e7, make = function() contingency(1e7)),
  list(name = "lattice", items = 160000, make = lattice)
)
workloads <- Filter(function(w) w$items <= largest, workloads)

median_seconds <- function(expr, iterations) {
  expr <- substitute(expr)
  env <- parent.frame()
  seconds <- vapply(seq_len(iterations), function(i) {
    invisible(gc())
    system.time(eval(expr, env))[["elapsed"]]
  }, numeric(1))
  stats::median(seconds)
}

# The core on `threads` threads through the driver: listing in `order`
# and counting; with STAGES set, the driver's stage timers go to stderr.
driver_seconds <- function(files, threads, iterations, order) {
  out <- system2(driver, c(files, threads, iterations, order), stdout = TRUE)
  fields <- as.numeric(strsplit(out[[length(out)]], " ")[[1]])
  c(listing = fields[[3]], counting = fields[[4]])
}

# data.table's join lists every pair of a group before filtering; beyond
# this many items it takes minutes.
largest_join <- 2e7

results <- list()
for (workload in workloads) {
  labels <- workload$make()
  n <- length(labels$grouping)
  iterations <- if (n >= 1e8) 1 else 3
  row <- list(workload = workload$name, items = n)
  setDTthreads(1)
  row$rows <- nrow(generate_sg_pairs_int(labels$grouping, labels$compared))
  row$listing_r_1 <- median_seconds(generate_sg_pairs_int(labels$grouping, labels$compared), iterations)
  row$position_r_1 <- median_seconds(sg_pairs(labels$grouping, labels$compared), iterations)
  row$counting_r_1 <- median_seconds(pair_counts(labels$compared, labels$grouping), iterations)
  files <- c(tempfile(fileext = ".bin"), tempfile(fileext = ".bin"))
  writeBin(labels$grouping, files[[1]], size = 4)
  writeBin(labels$compared, files[[2]], size = 4)
  for (threads in c(1, many)) {
    setDTthreads(threads)
    # The routines themselves run on one thread and write every row from the
    # first; on more, the routine's order is listed as gs_pairs() lists it.
    core <- driver_seconds(files, threads, iterations, if (threads == 1) "routine" else "group")
    row[[paste0("listing_", threads)]] <- core[["listing"]]
    row[[paste0("position_", threads)]] <- driver_seconds(files, threads, iterations, "position")[["listing"]]
    row[[paste0("counting_", threads)]] <- core[["counting"]]
    row[[paste0("forderv_", threads)]] <- median_seconds(data.table:::forderv(labels$grouping), iterations)
    items <- data.table(a = labels$compared, b = labels$grouping)
    row[[paste0("dt_count_", threads)]] <- median_seconds(items[, .N, by = .(a, b)], iterations)
    rm(items)
    row[[paste0("dt_join_", threads)]] <- if (n <= largest_join && workload$name != "contingency") {
      median_seconds(data_table_listing(labels), iterations)
    } else {
      NA_real_
    }
  }
  unlink(files)
  row <- as.data.frame(row)
  row$ns_per_item_listing_1 <- 1e9 * row$listing_r_1 / n
  row$ns_per_item_position_1 <- 1e9 * row$position_1 / n
  row$ns_per_item_counting_1 <- 1e9 * row$counting_r_1 / n
  results[[length(results) + 1]] <- row
  print(row, digits = 3, row.names = FALSE)
  rm(labels)
  invisible(gc())
}

table <- do.call(rbind, results)
cat("\nMedians in seconds (one run at 10^8 items); _1 and _", many, " are thread counts; ",
    "listing_r_1 (the routine), position_r_1 (sg_pairs()) and counting_r_1 are called from R; ",
    "listing_1 (the routine), listing_", many, " (the routine's order, as gs_pairs() lists it), ",
    "position_* and counting_* run through the driver; ",
    "dt_join_* is data.table's listing of the same rows.\n", sep = "")
print(table, digits = 3, row.names = FALSE)
cat("\nRatios: kelto over data.table's forderv, data.table's join and grouped count over kelto, same threads.\n")
column <- function(name, threads) table[[paste0(name, "_", threads)]]
ratios <- data.frame(workload = table$workload, items = table$items)
for (threads in c(1, many)) {
  ratios[[paste0("position_over_forderv_", threads)]] <- column("position", threads) / column("forderv", threads)
  ratios[[paste0("routine_over_forderv_", threads)]] <- column("listing", threads) / column("forderv", threads)
  ratios[[paste0("dt_join_over_position_", threads)]] <- column("dt_join", threads) / column("position", threads)
}
ratios$counting_over_forderv_1 <- table$counting_r_1 / table$forderv_1
ratios[[paste0("counting_over_forderv_", many)]] <- column("counting", many) / column("forderv", many)
ratios$dt_count_over_counting_1 <- table$dt_count_1 / table$counting_r_1
ratios[[paste0("dt_count_over_counting_", many)]] <- column("dt_count", many) / column("counting", many)
print(ratios, digits = 3, row.names = FALSE)
