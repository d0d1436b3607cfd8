test_that("rows are listed group by group, ascending within a group", {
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
  expect_true(all(full[, 1] < full[, 2]))
})

test_that("both generators and pair_counts match the pair-by-pair reference on random inputs", {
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

test_that("logical, double, complex and raw labels are coerced to integer in either position", {
  a <- c(1L, 1L, 0L, 0L, 1L)
  b <- c(2L, 2L, 2L, 0L, 0L)
  coerced <- list(
    logical = function(x) as.logical(x),
    double = function(x) as.double(x) + 0.25,
    complex = function(x) as.complex(x),
    raw = function(x) as.raw(x)
  )
  for (type in names(coerced)) {
    as_type <- coerced[[type]]
    for (fun in list(generate_gs_pairs_int, generate_sg_pairs_int)) {
      expect_identical(fun(as_type(a), b), fun(a, b), label = type)
      expect_identical(fun(a, as_type(b)), fun(a, b), label = type)
    }
  }
  # Factors are used by their codes.
  expect_identical(generate_sg_pairs_int(factor(c("x", "x", "y")), c(1L, 2L, 2L)), matrix(c(0L, 1L), ncol = 2))
  # R's own coercion rules and warnings apply.
  expect_warning(generate_sg_pairs_int(c(1, 1, 3e10), 1:3), "NAs introduced by coercion to integer range")
  expect_warning(generate_sg_pairs_int(c(1i, 1i), 1:2), "imaginary parts discarded")
})

test_that("other types fail with Rcpp's not_compatible error", {
  objects <- list(NULL = NULL, character = c("a", "b"), list = list(1L), closure = function() 1, environment = globalenv())
  classes <- c("Rcpp::not_compatible", "C++Error", "error", "condition")
  for (type in names(objects)) {
    message <- sprintf("Not compatible with requested type: [type=%s; target=integer].", type)
    for (fun in list(generate_gs_pairs_int, generate_sg_pairs_int)) {
      first <- tryCatch(fun(objects[[type]], 1:2), error = identity)
      second <- tryCatch(fun(1:2, objects[[type]]), error = identity)
      expect_identical(class(first), classes)
      expect_identical(conditionMessage(first), message)
      expect_identical(conditionMessage(second), message)
    }
  }
})

test_that("vectors of 2^31 elements or more are refused before any work", {
  # 1:2^31 is a compact sequence: refusing it must not expand or coerce it.
  huge <- 1:2^31
  expect_error(generate_gs_pairs_int(huge, 1L), "labels_a has 2147483648 elements; at most 2147483647 are supported")
  expect_error(generate_sg_pairs_int(1L, huge), "labels_b has 2147483648 elements")
})

test_that("more than 2^31 - 1 pairs is an error giving the count", {
  expect_error(
    generate_gs_pairs_int(seq_len(65537), rep(1L, 65537)),
    "too many pairs to list: 2147516416 pairs",
    class = "std::overflow_error"
  )
  # Just below the limit is a count, not an error.
  expect_identical(pair_counts(seq_len(65536), rep(1L, 65536))[["gs"]], 65536 * 65535 / 2)
})

test_that("the routines are registered under their names only", {
  routines <- getDLLRegisteredRoutines("kelto")$.Call
  expect_identical(
    vapply(routines, `[[`, "", "name"),
    c(
      "_kelto_generate_sg_pairs_int", "_kelto_generate_gs_pairs_int", "_kelto_pair_counts_int",
      "_kelto_label_count", "_kelto_pair_metrics_int"
    ),
    ignore_attr = TRUE
  )
  expect_identical(.Call("_kelto_generate_gs_pairs_int", c(1L, 1L, 2L, 2L), c(5L, 5L, 5L, 7L)), generate_gs_pairs_int(c(1L, 1L, 2L, 2L), c(5L, 5L, 5L, 7L)))
  expect_error(.Call("generate_gs_pairs_int", 1L, 1L), "not in load table")
})
