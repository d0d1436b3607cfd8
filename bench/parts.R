# Parts against shards and the whole listing, on sparse entity-resolution
# labels (every label of `labels_a` shared by two items, half the items of
# `labels_b` in one label): sg_pairs() whole, part 1 of 8 and shard 1 of 8
# on 1 and 4 threads; then the 8 parts listed on 4 workers (mirai daemons,
# or PSOCK workers where mirai is missing), each worker handed only its
# part's items and their positions, against the whole listing in one
# process: wall time, and the sum of the workers' listing times.
#
# Usage, from the repository root: make bench-parts (LARGEST=1e8 for 10^8
# items too, about 10 GB of memory), or after make install
# R_LIBS=build/lib Rscript bench/parts.R [largest item count].
suppressPackageStartupMessages(library(kelto))
source("bench/workloads.R")
args <- commandArgs(trailingOnly = TRUE)
largest <- if (length(args) > 0) as.numeric(args[[1]]) else 2e7
sizes <- Filter(function(n) n <= largest, c(2e7, 1e8))
parts <- 8
workers <- 4
options(width = 200)

# The sparse workload of bench/workloads.R at n items.
sparse <- function(n) {
  labels <- make_workload("sparse", n / 2e6)
  list(a = labels$grouping, b = labels$compared)
}

median_seconds <- function(expr, iterations = 3) {
  expr <- substitute(expr)
  env <- parent.frame()
  median(vapply(seq_len(iterations), function(i) {
    gc(FALSE)
    system.time(eval(expr, env))[["elapsed"]]
  }, numeric(1)))
}

# The parts on `workers` processes: each is sent its part's labels and
# positions, lists them on one thread and says how long that took.
on_workers <- function(labels, split) {
  tasks <- lapply(split, function(items) list(a = labels$a[items], b = labels$b[items], items = items))
  list_part <- function(task) {
    seconds <- system.time(
      pairs <- kelto::sg_pairs(task$a, task$b, positions = task$items)
    )[["elapsed"]]
    list(rows = nrow(pairs), seconds = seconds)
  }
  # Sent to the workers without this frame, which holds every label.
  environment(list_part) <- globalenv()
  if (requireNamespace("mirai", quietly = TRUE)) {
    engine <- "mirai daemons"
    mirai::daemons(workers)
    on.exit(mirai::daemons(0))
    mirai::everywhere({
      .libPaths(paths)
      kelto::set_threads(1)
    }, paths = .libPaths())
    wall <- system.time(done <- mirai::mirai_map(tasks, list_part)[])[["elapsed"]]
  } else {
    engine <- "PSOCK workers"
    cluster <- parallel::makePSOCKcluster(workers)
    on.exit(parallel::stopCluster(cluster))
    parallel::clusterCall(cluster, function(paths) {
      .libPaths(paths)
      kelto::set_threads(1)
    }, .libPaths())
    wall <- system.time(done <- parallel::parLapplyLB(cluster, tasks, list_part))[["elapsed"]]
  }
  list(
    engine = engine, wall = wall,
    worker_sum = sum(vapply(done, `[[`, 0, "seconds")),
    rows = sum(vapply(done, `[[`, 0, "rows"))
  )
}

for (n in sizes) {
  labels <- sparse(n)
  rows <- pair_counts(labels$a, labels$b)[["sg"]]
  cat(sprintf("\nsg_pairs() of %s items, %s rows\n", format(n, big.mark = ","), format(rows, big.mark = ",")))
  table <- do.call(rbind, lapply(c(1, 4), function(threads) {
    set_threads(threads)
    whole <- median_seconds(sg_pairs(labels$a, labels$b))
    part <- median_seconds(sg_pairs(labels$a, labels$b, part = c(1, parts)))
    shard <- median_seconds(sg_pairs(labels$a, labels$b, shard = c(1, parts)))
    split_time <- median_seconds(label_parts(labels$a, parts))
    data.frame(
      threads = threads, whole_s = whole, part_1_of_8_s = part, part_ratio = part / whole,
      shard_1_of_8_s = shard, shard_ratio = shard / whole, label_parts_s = split_time
    )
  }))
  print(table, digits = 3, row.names = FALSE)

  set_threads(1)
  whole <- median_seconds(sg_pairs(labels$a, labels$b), 1)
  set_threads(4)
  whole_4 <- median_seconds(sg_pairs(labels$a, labels$b), 1)
  split <- split(seq_len(n), label_parts(labels$a, parts))
  cluster <- on_workers(labels, split)
  stopifnot(cluster$rows == rows)
  cat(sprintf(
    "%d parts on %d %s: wall %.2f s, sum of worker times %.2f s (%.2fx the whole on 1 thread, %.2f s; on 4 threads %.2f s)\n",
    parts, workers, cluster$engine, cluster$wall, cluster$worker_sum, cluster$worker_sum / whole, whole, whole_4
  ))
  rm(labels, split)
  gc(FALSE)
}
