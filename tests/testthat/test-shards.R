test_that("shards bound together in order are the full listing, balanced by rows", {
  set.seed(21)
  cases <- list(
    random = list(a = random_labels(40, "few"), b = random_labels(40, "few")),
    # One large group and many small ones: balance must not follow groups.
    skewed = list(a = seq_len(60), b = c(rep(1L, 30), rep(2:16, each = 2))),
    empty = list(a = 1:5, b = 1:5)
  )
  for (name in names(cases)) {
    a <- cases[[name]]$a
    b <- cases[[name]]$b
    for (listing in list(gs_pairs, sg_pairs)) {
      for (order in c("position", "group")) {
        full <- listing(a, b, order = order)
        total <- nrow(full)
        for (n in c(1:7, total + 3)) {
          shards <- lapply(seq_len(n), function(i) listing(a, b, order = order, shard = c(i, n)))
          expect_identical(do.call(rbind, shards), full, label = paste(name, order, n))
          expected_sizes <- diff(floor(0:n * total / n))
          expect_identical(vapply(shards, nrow, 0L), as.integer(expected_sizes), label = paste(name, n))
        }
      }
    }
  }
})

test_that("bad shards are clear errors", {
  expect_snapshot(error = TRUE, {
    gs_pairs(1:4, 1:4, shard = c(0, 2))
    gs_pairs(1:4, 1:4, shard = c(3, 2))
    gs_pairs(1:4, 1:4, shard = c(1.5, 2))
    gs_pairs(1:4, 1:4, shard = c(NA, 2))
    gs_pairs(1:4, 1:4, shard = 2)
    sg_pairs(1:4, 1:4, shard = c(1, 2, 3))
    sg_pairs(1:4, 1:4, shard = "1 of 2")
    sg_pairs(1:4, 1:4, shard = as.Date(c("1970-01-02", "1970-01-03")))
  })
  skip_if_not_installed("bit64")
  expect_snapshot(error = TRUE, gs_pairs(1:4, 1:4, shard = bit64::as.integer64(c(0, 2))))
})

test_that("the workers of a PSOCK cluster list their shards", {
  skip_on_cran()
  cluster <- parallel::makePSOCKcluster(2)
  on.exit(parallel::stopCluster(cluster))
  parallel::clusterCall(cluster, function(paths) .libPaths(paths), .libPaths())
  set.seed(22)
  a <- sample(20, 500, replace = TRUE)
  b <- sample(20, 500, replace = TRUE)
  directory <- tempfile("shards")
  dir.create(directory)
  on.exit(unlink(directory, recursive = TRUE), add = TRUE)
  parallel::clusterExport(cluster, c("a", "b", "directory"), envir = environment())
  # Each worker lists its shard and writes it to its own file.
  files <- parallel::parLapply(cluster, 1:2, function(i) {
    file <- file.path(directory, sprintf("shard-%d.rds", i))
    saveRDS(kelto::sg_pairs(a, b, shard = c(i, 2)), file)
    file
  })
  expect_identical(do.call(rbind, lapply(files, readRDS)), sg_pairs(a, b))
})
