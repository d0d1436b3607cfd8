# The native routines on integer labels: rows and their order, warnings,
# registration and limits. Other types of labels: test-labels.R.

test_that("rows come group by group, ascending within a group", {
  cases <- list(
    list(fun = generate_gs_pairs_int, a = c(1L, 1L, 2L, 2L), b = c(5L, 5L, 5L, 7L), rows = c(0L, 2L, 1L, 2L)),
    list(fun = generate_sg_pairs_int, a = c(1L, 1L, 2L, 2L), b = c(5L, 5L, 5L, 7L), rows = c(2L, 3L)),
    list(fun = generate_gs_pairs_int, a = c(1L, 2L, 1L, 2L), b = c(1L, 1L, 2L, 2L), rows = c(2L, 3L, 0L, 1L)),
    list(
      fun = generate_sg_pairs_int, a = c(3L, 1L, 3L, 2L, 1L, 3L, 2L), b = c(1L, 1L, 2L, 2L, 3L, 3L, 4L),
      rows = c(3L, 6L, 1L, 4L, 0L, 2L, 0L, 5L, 2L, 5L)
    ),
    list(
      fun = generate_gs_pairs_int, a = c(1L, 1L, 2L, 2L, 3L, 3L, 4L), b = c(3L, 1L, 3L, 2L, 1L, 3L, 2L),
      rows = c(3L, 6L, 1L, 4L, 0L, 2L, 0L, 5L, 2L, 5L)
    ),
    # Two NA labels are equal; NA against any other label is not.
    list(fun = generate_sg_pairs_int, a = c(1L, 1L, 1L, 1L), b = c(NA, NA, 3L, NA), rows = c(0L, 2L, 1L, 2L, 2L, 3L)),
    list(fun = generate_sg_pairs_int, a = integer(), b = integer(), rows = integer()),
    list(fun = generate_sg_pairs_int, a = c(4L, 4L, 9L), b = c(4L, 4L, 9L), rows = integer()),
    list(fun = generate_sg_pairs_int, a = 1:5, b = c(1L, 1L, 1L, 1L, 1L), rows = integer())
  )
  for (case in cases) {
    expected <- matrix(case$rows, ncol = 2, byrow = TRUE)
    expect_identical(case$fun(case$a, case$b), expected)
  }
})

test_that("the result is a plain integer matrix with only a dim attribute", {
  empty <- generate_gs_pairs_int(integer(), integer())
  expect_identical(attributes(empty), list(dim = c(0L, 2L)))
  expect_identical(typeof(empty), "integer")
  full <- generate_sg_pairs_int(rep(1L, 40), 1:40)
  expect_identical(attributes(full), list(dim = c(780L, 2L)))
  expect_identical(sorted_pairs(full, one_based = FALSE), brute_force_pairs(rep(1L, 40), 1:40))
})

test_that("groups follow the hash map's iteration order", {
  cases <- list(
    list(labels = c(5L, 5L, 5L, 7L), order = c(7L, 5L)),
    list(labels = c(3L, 1L, 3L, 2L, 1L, 3L, 2L), order = c(2L, 1L, 3L)),
    # 0 and 13 share a bucket: the later key stands directly before the earlier.
    list(labels = c(0L, 1L, 13L, 0L, 1L, 13L), order = c(1L, 13L, 0L)),
    list(labels = 0:12, order = 12:0),
    # The fourteenth key grows the map to 29 buckets, reversing the order.
    list(labels = 0:13, order = c(13L, 0:12)),
    list(labels = c(NA, 5L, -1L, 2L, NA, 5L, -1L, 2L), order = c(2L, -1L, 5L, NA))
  )
  for (case in cases) {
    expect_identical(group_order(case$labels), case$order)
  }
})

test_that("the reference order agrees with the listed order across growths and collisions", {
  set.seed(11)
  key_sets <- list(
    0:30, 0:60, 0:128, 0:260,
    sample(-200:200),
    sample(c(0:40 * 13L, 0:40 * 29L, 0:20 * 257L)),
    c(NA, -.Machine$integer.max, .Machine$integer.max, -1L, 0L, 1L)
  )
  for (keys in key_sets) {
    keys <- unique(keys)
    expect_identical(group_order(keys), hash_map_order(keys))
  }
})

test_that("both routines and pair_counts match the pair-by-pair reference on random inputs", {
  # A small sample of the stress run (make stress).
  set.seed(20261220)
  for (size in c(rep(40, 300), rep(300, 20))) {
    case <- random_case(size)
    expect_identical(reference_mismatches(case$grouping, case$compared), character())
  }
})

test_that("reads past the end of shorter compared labels warn once each and compare as NA", {
  five <- with_warnings(generate_sg_pairs_int(c(5L, 5L, 5L, 5L), c(1L, 2L)))
  expect_identical(five$warnings, out_of_bounds_message(c(2L, 3L, 2L, 3L, 2L, 3L), 2L))
  # Positions 2 and 3 both read as NA, so only their pair is not listed.
  expect_identical(five$value, matrix(c(0L, 1L, 0L, 2L, 0L, 3L, 1L, 2L, 1L, 3L), ncol = 2, byrow = TRUE))

  alone <- with_warnings(generate_sg_pairs_int(c(5L, 5L, 7L), c(1L, 2L)))
  expect_identical(alone$warnings, character())

  # Past the end is NA, equal to a real NA label.
  na <- with_warnings(generate_gs_pairs_int(c(NA, 1L), c(8L, 8L, 8L)))
  expect_identical(na$value, matrix(c(0L, 1L, 1L, 2L), ncol = 2, byrow = TRUE))
  expect_identical(na$warnings, out_of_bounds_message(c(2L, 2L), 2L))

  longer <- with_warnings(generate_sg_pairs_int(c(1L, 1L), c(1L, 2L, 3L, 4L)))
  expect_identical(longer$warnings, character())
  expect_identical(longer$value, matrix(c(0L, 1L), ncol = 2))
})

# The class vector of an error that the routines raise from a C++ exception.
cpp_error_class <- function(exception) c(exception, "C++Error", "error", "condition")

test_that("integer64 labels give the rows of the same values as doubles; values past R's integers are refused", {
  skip_if_not_installed("bit64")
  int64 <- bit64::as.integer64
  cases <- list(
    list(a = c(1, 2), b = c(1, 1)),
    list(a = c(3, 1, 3, 2, 1, 3, 2), b = c(1, 1, 2, 2, 3, 3, 4)),
    # NA_integer64 is NA, and the integer range's ends are labels like any other.
    list(a = c(NA, NA, 5, -2147483647, 2147483647, 5), b = c(7, 7, 7, 7, 7, 8)),
    list(a = c(-1, 0, -1, 0, 1e9), b = c(2, 2, 2, NA, NA))
  )
  for (case in cases) {
    for (fun in list(generate_gs_pairs_int, generate_sg_pairs_int)) {
      expected <- fun(case$a, case$b)
      expect_identical(fun(int64(case$a), int64(case$b)), expected)
      expect_identical(fun(int64(case$a), case$b), expected)
      expect_identical(fun(case$a, int64(case$b)), expected)
    }
  }
  expect_gt(nrow(generate_sg_pairs_int(int64(cases[[3]]$a), int64(cases[[3]]$b))), 0)
  for (value in c("2147483648", "-2147483648", "9223372036854775807", "-9223372036854775807")) {
    outside <- int64(c("1", value))
    refused <- list(
      list(error = tryCatch(generate_gs_pairs_int(outside, 1:2), error = identity), arg = "labels_a"),
      list(error = tryCatch(generate_sg_pairs_int(1:2, outside), error = identity), arg = "labels_b")
    )
    for (case in refused) {
      expect_identical(class(case$error), cpp_error_class("std::out_of_range"))
      expect_identical(
        conditionMessage(case$error),
        sprintf(
          "%s holds the integer64 %s at position 2, outside R's integer range (-2147483647 to 2147483647)",
          case$arg, value
        )
      )
    }
  }
})

test_that("vectors of 2^31 elements or more are refused before any work", {
  # 1:2^31 is a compact sequence: refusing it must not expand or coerce it.
  huge <- 1:2^31
  cases <- list(
    list(error = tryCatch(generate_gs_pairs_int(huge, 1L), error = identity), arg = "labels_a"),
    list(error = tryCatch(generate_sg_pairs_int(1L, huge), error = identity), arg = "labels_b")
  )
  for (case in cases) {
    expect_identical(class(case$error), cpp_error_class("std::length_error"))
    expect_identical(
      conditionMessage(case$error),
      sprintf("%s has 2147483648 elements; at most 2147483647 are supported", case$arg)
    )
  }
})

test_that("more than 2^31 - 1 pairs is an error giving the count", {
  error <- tryCatch(generate_gs_pairs_int(seq_len(65537), rep(1L, 65537)), error = identity)
  expect_identical(class(error), cpp_error_class("std::overflow_error"))
  expect_identical(
    conditionMessage(error),
    paste(
      "too many pairs to list: 2147516416 pairs, but a pair matrix holds at most 2147483647 rows;",
      "pair_counts() counts them without listing them"
    )
  )
})

test_that("the routines are registered under their names only", {
  routines <- getDLLRegisteredRoutines("kelto")$.Call
  names <- unname(vapply(routines, `[[`, "", "name"))
  # The two generators come first, in this order; helpers of the R functions follow.
  expect_identical(names[1:2], c("_kelto_generate_sg_pairs_int", "_kelto_generate_gs_pairs_int"))
  expect_identical(unname(vapply(routines, `[[`, 0L, "numParameters"))[1:2], c(2L, 2L))
  expect_true(all(startsWith(names, "_kelto_")))
  expect_identical(
    .Call("_kelto_generate_gs_pairs_int", c(1L, 1L, 2L, 2L), c(5L, 5L, 5L, 7L)),
    generate_gs_pairs_int(c(1L, 1L, 2L, 2L), c(5L, 5L, 5L, 7L))
  )
  expect_error(.Call("generate_gs_pairs_int", 1L, 1L), "not in load table")
})

test_that("running out of memory in native code is an R error saying what could not be allocated", {
  skip_on_cran()
  skip_if_not(identical(Sys.info()[["sysname"]], "Linux"), "address-space limit set by ulimit -v")
  skip_if(grepl("asan", Sys.getenv("LD_PRELOAD")), "AddressSanitizer reserves more than the limit")
  # 10^8 labels take 400 MB; they are distinct, so that no shortcut can count
  # them in a few counters, and the assignment expands the compact sequence
  # into a plain vector. The limit leaves room for R and the labels, but not
  # for the core's working arrays of several integers per item.
  child <- tempfile(fileext = ".R")
  writeLines(c(
    "labels <- seq_len(1e8)",
    "labels[[1]] <- 0L",
    "runs <- list(",
    "  function() kelto::pair_counts(labels, labels),",
    "  function() kelto::generate_sg_pairs_int(labels, labels)",
    ")",
    "for (run in runs) cat(tryCatch({ run(); 'no error' }, error = conditionMessage), '\\n', sep = '')"
  ), child)
  rscript <- file.path(R.home("bin"), "Rscript")
  command <- sprintf("ulimit -v 1000000 && exec %s --vanilla %s", shQuote(rscript), shQuote(child))
  libraries <- paste0("R_LIBS=", shQuote(paste(.libPaths(), collapse = ":")))
  output <- suppressWarnings(system2("bash", c("-c", shQuote(command)), stdout = TRUE, stderr = TRUE, env = libraries))
  expect_match(output, "^cannot allocate .* for the ", all = TRUE)
  expect_length(output, 2)
})
