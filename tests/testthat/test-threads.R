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
  agreeing <- cbind(i[!keep], j[!keep])
  for (threads in 1:3) {
    with_threads(threads, {
      expect_identical(unname(sg_pairs(big$grouping, big$compared)), expected)
      expect_identical(unname(gs_pairs(big$compared, big$grouping, one_based = FALSE)), expected - 1L)
      expect_identical(generate_sg_pairs_int(big$grouping, big$compared), expected - 1L)
      expect_identical(unname(both_pairs(big$grouping, big$compared)), agreeing)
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
  # A setting overrides the default, but not OMP_THREAD_LIMIT.
  expect_identical(threads_in_child("_R_CHECK_LIMIT_CORES_=TRUE", "kelto::set_threads(5); cat(kelto::get_threads())"), min(5L, cores))
  expect_identical(threads_in_child("OMP_THREAD_LIMIT=3", "kelto::set_threads(5); cat(kelto::get_threads())"), min(3L, cores))
})

test_that("the default follows mc.cores, which parallel frameworks set on their workers", {
  skip_on_cran()
  skip_on_os("windows")
  cores <- threads_in_child(character())
  in_child <- function(code, env = character()) threads_in_child(env, paste0(code, "; cat(kelto::get_threads())"))
  # Each rule in turn: the smallest limit wins, a setting wins over mc.cores.
  rules <- list(
    list("options(mc.cores = 1)", character(), 1L),
    list("options(mc.cores = 2L)", character(), min(2L, cores)),
    list("options(mc.cores = 2)", "OMP_NUM_THREADS=1", 1L),
    list("options(mc.cores = NULL)", "OMP_NUM_THREADS=2", min(2L, cores)),
    list("options(mc.cores = 'many')", character(), cores),
    list("options(mc.cores = 1); kelto::set_threads(3)", character(), min(3L, cores)),
    list("options(mc.cores = 1, kelto.threads = 2)", character(), min(2L, cores))
  )
  for (rule in rules) {
    expect_identical(in_child(rule[[1]], rule[[2]]), rule[[3]], label = paste(rule[[1]], rule[[2]]))
  }
})

test_that("a future multisession worker lists on one thread", {
  skip_on_cran()
  skip_if_not_installed("future")
  old_plan <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old_plan))
  paths <- .libPaths()
  worker <- future::future({
    .libPaths(paths)
    # No listing or count touches the random-number seed, which future
    # would report as a draw.
    stopifnot(nrow(kelto::gs_pairs(c(1, 2, 2), c(1, 1, 2))) == 1)
    c(kelto::get_threads(), getOption("kelto.threads", 0L))
  })
  expect_warning(value <- future::value(worker), NA)
  expect_identical(value, c(1L, 0L))
})

test_that("set_threads() sets the option and returns the old value", {
  old <- set_threads(3)
  on.exit(options(kelto.threads = old))
  # Past the cores, a count stands for them.
  expect_identical(get_threads(), min(3L, with_threads(1e6, get_threads())))
  expect_identical(getOption("kelto.threads"), 3L)
  expect_identical(set_threads(NULL), 3L)
  expect_null(getOption("kelto.threads"))
})

test_that("a thread count above the cores available stands for the cores", {
  skip_on_cran()
  skip_on_os("windows")
  cores <- threads_in_child(character())
  for (setting in c("options(kelto.threads = 1e6)", "options(kelto.threads = 1e10)", "kelto::set_threads(2^31)")) {
    expect_identical(threads_in_child(character(), paste(setting, "; cat(kelto::get_threads())")), cores, label = setting)
  }
})

test_that("the thread option is read one way by get_threads() and by every function", {
  labels <- list(a = c(1, 1, 2), b = c(1, 1, 1))
  readers <- list(
    get_threads = function() get_threads(),
    gs_pairs = function() gs_pairs(labels$a, labels$b),
    sg_pairs = function() sg_pairs(labels$a, labels$b, shard = c(1, 2)),
    pair_counts = function() pair_counts(labels$a, labels$b),
    pair_metrics = function() pair_metrics(labels$a, labels$b),
    label_errors = function() label_errors(labels$a, labels$b),
    pairs_chunked = function() pairs_chunked(labels$a, labels$b, function(...) NULL),
    sample_pairs = function() sample_pairs(labels$a, labels$b, 2)
  )
  refused <- list(1.5, "8", NA, NA_real_, 0, -1, Inf, c(1, 2), integer(), TRUE, matrix(2), as.Date("1970-01-03"), factor(2), list(2))
  for (value in refused) {
    label <- paste(deparse(value), collapse = "")
    for (name in names(readers)) {
      with_threads(value, expect_error(readers[[name]](), class = "kelto_error_threads", label = paste(name, label)))
    }
    expect_error(set_threads(value), class = "kelto_error_threads", label = label)
  }
  by_default <- lapply(readers[-1], function(read) read())
  accepted <- list(1L, 2, 3L, 1e6)
  if (requireNamespace("bit64", quietly = TRUE)) accepted <- c(accepted, list(bit64::as.integer64(2)))
  for (value in accepted) {
    label <- paste(deparse(value), collapse = "")
    with_threads(value, {
      expect_identical(get_threads(), with_threads(as.double(value), get_threads()), label = label)
      expect_identical(lapply(readers[-1], function(read) read()), by_default, label = label)
    })
  }
  cores <- with_threads(1e6, get_threads())
  expect_identical(with_threads(2, get_threads()), min(2L, cores))
})

test_that("bad thread counts are clear errors", {
  expect_snapshot(error = TRUE, {
    set_threads(0)
    set_threads(1.5)
    set_threads("all")
    set_threads(matrix(2))
    with_threads("all", get_threads())
    with_threads(c(2, 4), gs_pairs(1:2, 1:2))
  })
})
