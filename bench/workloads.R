# The seeded workloads of the benchmark. `scale` shrinks the item counts for
# contenders that cannot run at full size.
make_workload <- function(name, scale = 1) {
  set.seed(switch(name, agree = 1, noisy = 2, dense = 3, sparse = 4))
  switch(name,
    agree = {
      n <- 1e6 * scale
      grouping <- sample(rep_len(1:100, n))
      list(grouping = grouping, compared = grouping)
    },
    noisy = {
      n <- 2e5 * scale
      grouping <- rep(1:20, each = n / 20)
      compared <- grouping
      moved <- sample(n, n / 100)
      compared[moved] <- sample(1:20, length(moved), replace = TRUE)
      list(grouping = grouping, compared = compared)
    },
    dense = {
      n <- 2e4 * scale
      list(grouping = rep(1:10, each = n / 10), compared = seq_len(n))
    },
    sparse = {
      n <- 2e6 * scale
      keys <- sample.int(1e9 - 1, n / 2)
      grouping <- sample(rep(keys, 2))
      compared <- seq_len(n)
      compared[sample(n, n / 2)] <- 0L
      list(grouping = grouping, compared = compared)
    }
  )
}

workload_names <- c("agree", "noisy", "dense", "sparse")
