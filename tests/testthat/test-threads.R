# One group of `n` items with few compared labels, and 40 items alone: more
# rows than two pieces of work (2^20 rows each), so that several threads get
# some, and long chains of runs of one compared label.
one_big_group <- function(n, labels) {
  set.seed(51)
  list(grouping = c(rep(1L, n), 2:41), compared = sample(labels, n + 40, replace = TRUE))
}

test_that("every thread count gives the same rows, the pair-by-pair rows", {
  big <- one_big_group(2600, 1:6)
  # The reference for one group: all pairs i < j, kept where the labels differ.
  n <- 2600
  i <- rep(seq_len(n - 1), (n - 1):1)
  j <- sequence((n - 1):1, from = 2:n)
  keep <- big$compared[i] != big$compared[j]
  expected <- cbind(i[keep], j[keep])
  expect_gt(nrow(expected), 2 * 2^20)
  for (threads in 1:3) {
    with_threads(threads, {
      expect_identical(unname(sg_pairs(big$grouping, big$compared)), expected)
      expect_identical(unname(gs_pairs(big$compared, big$grouping, one_based = FALSE)), expected - 1L)
      expect_identical(generate_sg_pairs_int(big$grouping, big$compared), expected - 1L)
      expect_identical(
        do.call(rbind, lapply(1:3, function(k) unname(sg_pairs(big$grouping, big$compared, shard = c(k, 3))))),
        expected
      )
      expect_identical(unclass(pair_counts(big$compared, big$grouping))[["gs"]], as.double(nrow(expected)))
    })
  }
})

test_that("group order is the same on every thread count", {
  set.seed(52)
  grouping <- sample(1:5, 7000, replace = TRUE)
  compared <- sample(1:3, 7000, replace = TRUE)
  single <- with_threads(1, generate_gs_pairs_int(compared, grouping))
  expect_gt(nrow(single), 2 * 2^20)
  for (threads in 2:3) {
    with_threads(threads, {
      expect_identical(generate_gs_pairs_int(compared, grouping), single)
      expect_identical(unname(gs_pairs(compared, grouping, one_based = FALSE, order = "group")), single)
    })
  }
})

# get_threads() in a child R process, with none of the variables that limit
# threads set but those in `env`.
threads_in_child <- function(env, code = "cat(kelto::get_threads())") {
  library_path <- paste0("R_LIBS=", paste(.libPaths(), collapse = .Platform$path.sep))
  unset <- c("-u", "OMP_NUM_THREADS", "-u", "OMP_THREAD_LIMIT", "-u", "_R_CHECK_LIMIT_CORES_")
  rscript <- file.path(R.home("bin"), "Rscript")
  out <- system2("env", shQuote(c(unset, library_path, env, rscript, "--vanilla", "-e", code)), stdout = TRUE)
  as.integer(out[length(out)])
}

test_that("the default follows the cores, OpenMP's variables and R CMD check", {
  skip_on_cran()
  skip_on_os("windows")
  cores <- threads_in_child(character())
  expect_gte(cores, 1L)
  expect_identical(threads_in_child("OMP_NUM_THREADS=1"), 1L)
  expect_identical(threads_in_child("OMP_THREAD_LIMIT=1"), 1L)
  expect_identical(threads_in_child("_R_CHECK_LIMIT_CORES_=TRUE"), min(cores, 2L))
  expect_identical(threads_in_child("_R_CHECK_LIMIT_CORES_=false"), cores)
  # A setting overrides the default, but not the cores or OMP_THREAD_LIMIT.
  expect_identical(threads_in_child("_R_CHECK_LIMIT_CORES_=TRUE", "kelto::set_threads(5); cat(kelto::get_threads())"), min(cores, 5L))
  expect_identical(threads_in_child("OMP_THREAD_LIMIT=3", "kelto::set_threads(5); cat(kelto::get_threads())"), min(cores, 3L))
})

test_that("set_threads() sets the option and returns the old value", {
  old <- set_threads(3)
  on.exit(options(kelto.threads = old))
  expect_identical(get_threads(), 3L)
  expect_identical(getOption("kelto.threads"), 3L)
  expect_identical(set_threads(NULL), 3L)
  expect_null(getOption("kelto.threads"))
})

test_that("bad thread counts are clear errors", {
  expect_snapshot(error = TRUE, {
    set_threads(0)
    set_threads(1.5)
    set_threads("all")
    with_threads("all", get_threads())
  })
})
