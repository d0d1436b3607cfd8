# The .Call routines behind the R functions, called directly: they read no
# argument of a type they have not checked, read the thread option one way,
# and write a chunk over the last one when nothing else holds it. The R
# functions check their arguments first (test-threads.R and the tests of each
# function); these are the native checks behind them.

routine <- function(name) getNativeSymbolInfo(name, "kelto")

call_routine <- function(name, ...) .Call(routine(name), ...)

# The class vector of an error that a routine raises from a C++ exception.
native_error_class <- function(exception) c(exception, "C++Error", "error", "condition")

expect_refused <- function(code, label) {
  error <- tryCatch(
    {
      code
      NULL
    },
    error = identity
  )
  expect_identical(class(error), native_error_class("std::invalid_argument"), label = label)
}

test_that("shards that once divided by zero are refused, and R goes on", {
  skip_on_cran()
  skip_if_not_installed("bit64")
  # An integer64 shard was read by its bits, c(1, 2) as two tiny doubles
  # that became 0, and R died of the division: run them where that cannot
  # end the tests.
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(
    "library(kelto)",
    "list_pairs <- getNativeSymbolInfo('_kelto_list_pairs', 'kelto')",
    "shards <- list(bit64::as.integer64(c(1, 2)), bit64::as.integer64(c(2, 2)), c(0, 0), c(1L, 0L))",
    "for (shard in shards) {",
    "  cat(tryCatch(.Call(list_pairs, c(1, 1, 2, 2), c(5, 5, 5, 7), 'position', TRUE, shard),",
    "    error = function(e) class(e)[[1]]), '\\n')",
    "}",
    "cat(nrow(gs_pairs(c(1, 2), c(1, 1))), '\\n')"
  ), script)
  library_path <- paste0("R_LIBS=", shQuote(paste(.libPaths(), collapse = .Platform$path.sep)))
  output <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
    stdout = TRUE, stderr = TRUE, env = library_path
  ))
  expect_null(attr(output, "status"))
  expect_identical(output, c(rep("std::invalid_argument ", 4), "1 "))
})

test_that("the routines refuse arguments of a type, class or value they cannot read", {
  skip_if_not_installed("bit64")
  int64 <- bit64::as.integer64
  list_pairs <- function(order = "position", one_based = TRUE, shard = NULL) {
    call_routine("_kelto_list_pairs", c(1, 1, 2, 2), c(5, 5, 5, 7), order, one_based, shard)
  }
  plan <- call_routine("_kelto_plan_listing", rep(1, 6), 1:6, "position")
  on.exit(call_routine("_kelto_release_plan", plan))
  rows <- function(from = 0, to = 2, one_based = TRUE) {
    call_routine("_kelto_planned_rows", plan, from, to, one_based, NULL)
  }
  rows_at <- function(at = c(1, 2), one_based = TRUE) call_routine("_kelto_planned_rows_at", plan, at, one_based)
  mapped <- function(positions) call_routine("_kelto_mapped_pairs", matrix(c(0L, 1L), 1), positions, TRUE)
  # An external pointer that is not a plan: the address of a routine.
  foreign <- routine("_kelto_label_count")$address
  cases <- list(
    "factor shard" = quote(list_pairs(shard = factor(1:2))),
    "classed shard" = quote(list_pairs(shard = structure(c(1, 2), class = "shard"))),
    "character shard" = quote(list_pairs(shard = c("1", "2"))),
    "fractional shard" = quote(list_pairs(shard = c(1.5, 2))),
    "shard 0 of 2" = quote(list_pairs(shard = c(0, 2))),
    "shard 3 of 2" = quote(list_pairs(shard = c(3, 2))),
    "shard of 2^31" = quote(list_pairs(shard = c(1, 2^31))),
    "NA shard" = quote(list_pairs(shard = c(NA, 2L))),
    "shard of one number" = quote(list_pairs(shard = 1)),
    "shard of three" = quote(list_pairs(shard = c(1, 2, 3))),
    "order 1" = quote(list_pairs(order = 1)),
    "order NA" = quote(list_pairs(order = NA_character_)),
    "order factor" = quote(list_pairs(order = factor("group"))),
    "two orders" = quote(list_pairs(order = c("group", "position"))),
    "unknown order" = quote(list_pairs(order = "sorted")),
    "one_based 1" = quote(list_pairs(one_based = 1L)),
    "one_based NA" = quote(list_pairs(one_based = NA)),
    "one_based classed" = quote(list_pairs(one_based = structure(TRUE, class = "flag"))),
    "plan order" = quote(call_routine("_kelto_plan_listing", 1:2, 1:2, int64(1))),
    "integer64 first row" = quote(rows(from = int64(0))),
    "integer64 last row" = quote(rows(to = int64(2))),
    "negative row" = quote(rows(from = -1)),
    "fractional row" = quote(rows(to = 1.5)),
    "character row" = quote(rows(from = "0")),
    "two rows" = quote(rows(from = c(0, 1))),
    "rows one_based" = quote(rows(one_based = "yes")),
    "integer64 rows" = quote(rows_at(at = int64(c(1, 2)))),
    "character rows" = quote(rows_at(at = c("1", "2"))),
    "rows_at one_based" = quote(rows_at(one_based = NULL)),
    "foreign pointer, size" = quote(call_routine("_kelto_planned_size", foreign)),
    "foreign pointer, rows" = quote(call_routine("_kelto_planned_rows", foreign, 0, 1, TRUE, NULL)),
    "foreign pointer, rows at" = quote(call_routine("_kelto_planned_rows_at", foreign, 1, TRUE)),
    "foreign pointer, release" = quote(call_routine("_kelto_release_plan", foreign)),
    "empty pointer" = quote(call_routine("_kelto_planned_size", new("externalptr"))),
    "no pointer" = quote(call_routine("_kelto_planned_size", 1)),
    "NaN position" = quote(mapped(c(1, NaN))),
    "NA position" = quote(mapped(c(1L, NA))),
    "position 0" = quote(mapped(c(0, 1))),
    "position 2^60" = quote(mapped(c(1, 2^60))),
    "ticker not a function" = quote(call_routine("_kelto_set_progress_ticker", "tick", 0.1)),
    "NA interval" = quote(call_routine("_kelto_set_progress_ticker", NULL, NA_real_)),
    "cells apart, labels together" = quote(call_routine("_kelto_pair_counts_of_cells", c(1, 1, 1, 1), 4, 4)),
    "cells together, a apart" = quote(call_routine("_kelto_pair_counts_of_cells", 4, c(1, 1, 1, 1), 4))
  )
  for (case in names(cases)) {
    expect_refused(eval(cases[[case]]), case)
  }
  # What they accept, they read by value.
  expect_identical(list_pairs(shard = c(2L, 2L)), list_pairs(shard = c(2, 2)))
  expect_identical(nrow(rows(from = 1L, to = 3L)), 2L)
  expect_identical(rows_at(at = 2:3), rows(from = 1, to = 3))
  expect_identical(mapped(c(4, 2^40)), matrix(c(4, 2^40), 1))
  expect_identical(
    call_routine("_kelto_pair_counts_of_cells", c(2, 1, 1), c(2, 2), c(3, 1)),
    c(both = 1, gs = 2, sg = 1, neither = 2)
  )
})

test_that("the thread option is read one way: a whole number of threads, capped at the cores", {
  skip_if_not_installed("bit64")
  old <- options(kelto.threads = NULL)
  on.exit(options(old))
  threads_with <- function(value) {
    options(kelto.threads = value)
    call_routine("_kelto_listing_threads")
  }
  default <- threads_with(NULL)
  expect_gte(default, 1L)
  cores <- threads_with(1e6)
  expect_gte(cores, default)
  expect_lte(cores, max(parallel::detectCores(), 1L))
  accepted <- list(
    list(value = 1L, threads = 1L),
    list(value = 2, threads = min(2L, cores)),
    list(value = bit64::as.integer64(3), threads = min(3L, cores)),
    list(value = c(threads = 2L), threads = min(2L, cores)),
    list(value = .Machine$integer.max, threads = cores),
    list(value = 1e300, threads = cores),
    list(value = bit64::as.integer64("9223372036854775807"), threads = cores)
  )
  for (case in accepted) {
    expect_identical(threads_with(case$value), case$threads, label = deparse(case$value))
  }
  refused <- list(
    0, -1, 1.5, NA, NA_integer_, NA_real_, NaN, Inf, -Inf, "8", TRUE, c(1, 2), integer(),
    factor(2), structure(2, class = "count"), bit64::as.integer64(0), bit64::as.integer64(NA),
    list(2)
  )
  for (value in refused) {
    error <- tryCatch(threads_with(value), error = identity)
    expect_identical(class(error), native_error_class("std::invalid_argument"), label = deparse(value))
    expect_identical(
      conditionMessage(error),
      "option kelto.threads must be NULL or a whole number of threads, at least 1"
    )
  }
})

test_that("a chunk that nothing else holds is written over in place, one held elsewhere is not", {
  skip_if_not(capabilities("profmem"), "tracemem() needs R built with memory profiling")
  planned_rows <- routine("_kelto_planned_rows")
  plan <- call_routine("_kelto_plan_listing", rep(1, 8), 1:8, "position")
  on.exit(call_routine("_kelto_release_plan", plan))
  full <- unname(sg_pairs(rep(1, 8), 1:8))
  # .Call() itself, not a function that passes the chunk on: an argument
  # of a closure is one more reference.
  chunk <- .Call(planned_rows, plan, 0, 4, TRUE, NULL)
  address <- tracemem(chunk)
  untracemem(chunk)
  chunk <- .Call(planned_rows, plan, 4, 8, TRUE, chunk)
  expect_identical(tracemem(chunk), address)
  untracemem(chunk)
  kept <- chunk
  chunk <- .Call(planned_rows, plan, 8, 12, TRUE, chunk)
  expect_false(identical(tracemem(chunk), address))
  untracemem(chunk)
  expect_identical(kept, full[5:8, ])
  expect_identical(chunk, full[9:12, ])
})
