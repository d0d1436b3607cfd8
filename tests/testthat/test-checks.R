# Argument errors: their classes, their calls, and numeric arguments read by
# their value or refused.

test_that("every argument error has its class and the user-level function as its call", {
  malformed <- structure(list(x = c(1, 2)), class = "data.frame", row.names = 1:4)
  cases <- list(
    list(quote(gs_pairs(list(1), 1)), "labels"),
    list(quote(pair_metrics(data.frame(), integer())), "labels"),
    list(quote(label_errors(malformed, 1:4)), "labels"),
    list(quote(sg_pairs(1:2, 1:3)), "lengths"),
    list(quote(pair_counts(1:2, 1:2, na = "omit")), "na"),
    list(quote(gs_pairs(1:2, 1:2, order = "sorted")), "order"),
    list(quote(sg_pairs(1:2, 1:2, shard = c(0, 1))), "shard"),
    list(quote(gs_pairs(1:2, 1:2, one_based = NA)), "one_based"),
    list(quote(pairs_chunked(1:2, 1:2, "print")), "callback"),
    list(quote(pairs_chunked(1:2, 1:2, print, kind = "neither")), "kind"),
    list(quote(pairs_chunked(1:2, 1:2, print, chunk_size = 0)), "chunk_size"),
    list(quote(sample_pairs(1:2, 1:2, -1)), "size"),
    list(quote(sample_pairs(c(1, 1), 1:2, 2, kind = "sg")), "size"),
    list(quote(labels_from_links(matrix(1:3), 3)), "links"),
    list(quote(labels_from_links(cbind(1, 4), 3)), "links"),
    list(quote(labels_from_links(cbind(1, 2), -1)), "n"),
    list(quote(set_threads(0)), "threads"),
    list(quote(with_threads(0, get_threads())), "threads")
  )
  for (case in cases) {
    code <- case[[1]]
    label <- deparse(code)
    error <- tryCatch(eval(code), error = identity)
    expect_identical(class(error), c(paste0("kelto_error_", case[[2]]), "kelto_error", "error", "condition"), label = label)
    # with_threads() is the tests' helper; the error comes from get_threads().
    fn <- if (identical(code[[1]], quote(with_threads))) code[[3]][[1]] else code[[1]]
    expect_identical(conditionCall(error), as.call(list(fn)), label = label)
  }
})

test_that("native errors keep their text and classes and gain kelto's; the routines' do not", {
  n <- 70000
  error <- tryCatch(gs_pairs(seq_len(n), rep(NA_character_, n)), error = identity)
  expect_identical(
    class(error),
    c("kelto_error_native", "kelto_error", "std::overflow_error", "C++Error", "error", "condition")
  )
  expect_identical(conditionCall(error), quote(gs_pairs()))
  expect_identical(
    conditionMessage(error),
    paste(
      "too many pairs to list: 2449965000 pairs, but a pair matrix holds at most 2147483647 rows;",
      "pairs_chunked() lists them in chunks, shard = c(i, n) in parts, and pair_counts() counts them"
    )
  )
  routine_error <- tryCatch(generate_gs_pairs_int(seq_len(65537), rep(1L, 65537)), error = identity)
  expect_identical(class(routine_error), c("std::overflow_error", "C++Error", "error", "condition"))
})

test_that("an error of the callback reaches the caller as it is", {
  failure <- errorCondition("callback failed", class = "callback_error")
  caught <- tryCatch(pairs_chunked(c(1, 1, 1), 1:3, function(...) stop(failure), kind = "sg"), error = identity)
  expect_identical(caught, failure)
})

# Every numeric argument of every function, and the thread option, as
# `number()` makes it. The child process runs them with integer64 numbers,
# this one with doubles: the results must be the same.
by_value_cases <- c(
  "a <- c(1, 1, 2, 2, 3, 3, 3)",
  "b <- c(5, 5, 5, 7, 7, 7, 8)",
  "chunks <- function(size) {",
  "  got <- list()",
  "  pairs_chunked(a, b, function(pairs, first_row) got[[length(got) + 1]] <<- pairs, chunk_size = size)",
  "  got",
  "}",
  "refused <- function(code) tryCatch({ code; 'accepted' }, kelto_error = function(e) class(e)[[1]])",
  "with_threads <- function(n, code) { old <- options(kelto.threads = n); on.exit(options(old)); code }",
  "results <- list(",
  "  shard_1_of_2 = gs_pairs(a, b, shard = number(c(1, 2))),",
  "  shard_2_of_2 = sg_pairs(a, b, shard = number(c(2, 2))),",
  "  shard_3_of_3_by_group = gs_pairs(a, b, order = 'group', shard = number(c(3, 3))),",
  "  size = { set.seed(1); sample_pairs(a, b, number(3)) },",
  "  every_row = sample_pairs(a, b, number(4)),",
  "  chunk_size_1 = chunks(number(1)),",
  "  chunk_size_2 = chunks(number(2)),",
  "  set_threads = { old <- set_threads(number(2)); set <- list(getOption('kelto.threads'), get_threads()); options(kelto.threads = old); set },",
  "  thread_option = with_threads(number(2), list(get_threads(), gs_pairs(a, b), pair_counts(a, b), label_errors(a, b))),",
  "  option_kept = with_threads(number(2), { gs_pairs(a, b); identical(getOption('kelto.threads'), number(2)) }),",
  "  shard_0_of_2 = refused(gs_pairs(a, b, shard = number(c(0, 2)))),",
  "  shard_3_of_2 = refused(sg_pairs(a, b, shard = number(c(3, 2)))),",
  "  shard_na = refused(sg_pairs(a, b, shard = number(c(NA, 2)))),",
  "  size_past_listing = refused(sample_pairs(a, b, number(5), kind = 'sg')),",
  "  size_negative = refused(sample_pairs(a, b, number(-1))),",
  "  chunk_size_0 = refused(chunks(number(0))),",
  "  one_based = refused(gs_pairs(a, b, one_based = number(1))),",
  "  threads_0 = refused(set_threads(number(0))),",
  "  thread_option_0 = refused(with_threads(number(0), pair_metrics(a, b)))",
  ")"
)

test_that("integer64 arguments are read by their value, in a child process that must not crash", {
  skip_on_cran()
  skip_if_not_installed("bit64")
  results_file <- tempfile(fileext = ".rds")
  on.exit(unlink(results_file))
  child <- run_in_child(c(
    "library(kelto)",
    "number <- bit64::as.integer64",
    by_value_cases,
    sprintf("saveRDS(results, %s)", deparse(results_file))
  ))
  expect_identical(child$status, 0L, label = paste(child$output, collapse = "\n"))
  skip_if_not(file.exists(results_file))
  with_integer64 <- readRDS(results_file)
  doubles <- new.env()
  doubles$number <- as.double
  eval(parse(text = by_value_cases), doubles)
  expect_identical(names(with_integer64), names(doubles$results))
  for (name in names(doubles$results)) {
    expect_identical(with_integer64[[name]], doubles$results[[name]], label = name)
  }
  expect_identical(doubles$results$shard_0_of_2, "kelto_error_shard")
  expect_identical(doubles$results$option_kept, TRUE)
})

test_that("classed numbers, matrices and other non-plain values are refused, naming the argument", {
  a <- c(1, 1, 2, 2)
  b <- c(5, 5, 5, 7)
  cases <- list(
    list(quote(gs_pairs(a, b, shard = as.Date(c("1970-01-02", "1970-01-03")))), "shard"),
    list(quote(sg_pairs(a, b, shard = matrix(c(1, 2), 1))), "shard"),
    list(quote(sg_pairs(a, b, shard = factor(c(1, 2)))), "shard"),
    list(quote(sample_pairs(a, b, as.difftime(2, units = "secs"))), "size"),
    list(quote(sample_pairs(a, b, matrix(2))), "size"),
    list(quote(pairs_chunked(a, b, print, chunk_size = structure(2, class = "rows"))), "chunk_size"),
    list(quote(pairs_chunked(a, b, print, chunk_size = array(2, 1))), "chunk_size"),
    list(quote(gs_pairs(a, b, one_based = structure(TRUE, class = "flag"))), "one_based"),
    list(quote(sg_pairs(a, b, one_based = matrix(TRUE))), "one_based"),
    list(quote(pairs_chunked(a, b, print, one_based = factor("TRUE"))), "one_based"),
    list(quote(sample_pairs(a, b, 1, one_based = 1L)), "one_based"),
    list(quote(set_threads(as.Date("1970-01-03"))), "threads"),
    list(quote(set_threads(matrix(2))), "threads")
  )
  for (case in cases) {
    label <- deparse(case[[1]])
    error <- tryCatch(eval(case[[1]]), error = identity)
    expect_s3_class(error, paste0("kelto_error_", case[[2]]))
    expect_match(conditionMessage(error), paste0("^`", case[[2]], "` must be"), label = label)
  }
  # Names are no class: a named shard is read as it is.
  expect_identical(gs_pairs(a, b, shard = c(i = 1, n = 2)), gs_pairs(a, b, shard = c(1, 2)))
})

test_that("an integer64 without bit64 to read it is refused, saying to pass a double", {
  skip_on_cran()
  skip_on_os("windows")
  # A library of kelto and Rcpp alone, and none of the others.
  library_path <- tempfile("library")
  dir.create(library_path)
  on.exit(unlink(library_path, recursive = TRUE))
  for (package in c("kelto", "Rcpp")) file.symlink(find.package(package), file.path(library_path, package))
  child <- run_in_child(c(
    "library(kelto)",
    "stopifnot(!requireNamespace('bit64', quietly = TRUE))",
    "two <- structure(readBin(as.raw(c(2, 0, 0, 0, 0, 0, 0, 0)), 'double', endian = 'little'), class = 'integer64')",
    "for (error in list(",
    "  tryCatch(sample_pairs(c(1, 1), c(1, 2), two, kind = 'sg'), error = identity),",
    "  tryCatch({ options(kelto.threads = two); pair_counts(1, 1) }, error = identity)",
    ")) cat(class(error)[[1]], conditionMessage(error), sep = '\\n')"
  ), library_path, env = c("R_LIBS_USER=/nonexistent", "R_LIBS_SITE=/nonexistent"))
  expect_identical(child$status, 0L, label = paste(child$output, collapse = "\n"))
  expect_identical(child$output, c(
    "kelto_error_size",
    "`size` is a bit64::integer64, but bit64, which reads its value, is not installed; pass it as a double.",
    "kelto_error_threads",
    "`getOption(\"kelto.threads\")` is a bit64::integer64, but bit64, which reads its value, is not installed; pass it as a double."
  ))
})
