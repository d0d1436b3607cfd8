# The .Call routines behind the R functions, called directly: they read the
# thread option one way. The R functions check it first (test-threads.R);
# these are the native checks behind them.

routine <- function(name) getNativeSymbolInfo(name, "kelto")

call_routine <- function(name, ...) .Call(routine(name), ...)

# The class vector of an error that a routine raises from a C++ exception.
native_error_class <- function(exception) c(exception, "C++Error", "error", "condition")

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
