# Every kind of R object in either position: each call either works as for
# integer labels (after R's own coercion) or fails with a clear error, and
# the next valid call still gives the right answer.

setClass("kelto_test_s4", representation(x = "numeric"))

bad_inputs <- function() {
  list(
    NULL = NULL,
    logical = c(TRUE, FALSE, NA, TRUE),
    integer = c(3L, NA, -7L, 3L),
    double_special = c(NaN, Inf, -Inf, NA),
    double_fraction = c(0.5, 1.5, -0.5, 1.9),
    double_huge = c(3e9, -3e9, 1, 1),
    complex = c(1 + 2i, 1 + 3i, NA, 4i),
    character = c("a", "b", "a", NA),
    raw = as.raw(c(0, 255, 0, 1)),
    list = list(1L, 2L, 3L, 4L),
    data.frame = data.frame(x = 1:4),
    factor = factor(c("u", "v", "u", "w")),
    matrix = matrix(c(1L, 2L, 1L, 2L), 2),
    environment = new.env(),
    closure = function(x) x,
    builtin = sum,
    symbol = as.name("labels"),
    call = quote(f(x)),
    formula = y ~ x,
    expression = expression(1 + 2),
    external_pointer = getNativeSymbolInfo("_kelto_generate_gs_pairs_int", "kelto")$address,
    S4 = new("kelto_test_s4", x = 1),
    empty_integer = integer(),
    empty_double = double(),
    empty_character = character(),
    altrep_colon = 1:4,
    altrep_seq_len = seq_len(4),
    attributes = structure(c(2L, 2L, 5L, 5L), names = letters[1:4], extra = "kept", class = "labels")
  )
}

# The same object with the same length: a partner for `x`.
partner_of <- function(x) {
  n <- if (is.atomic(x) && !is.null(x)) length(x) else 4L
  rep_len(c(1L, 1L, 2L, 1L), n)
}

coercible <- function(x) typeof(x) %in% c("logical", "integer", "double", "complex", "raw")

expect_pair_matrix <- function(result, n) {
  expect_true(is.matrix(result) && is.integer(result))
  expect_identical(names(attributes(result)), "dim")
  expect_identical(ncol(result), 2L)
  expect_true(all(result >= 0L & result < n & result[, 1] < result[, 2]))
}

expect_still_working <- function() {
  expect_identical(generate_gs_pairs_int(c(1L, 1L, 2L, 2L), c(5L, 5L, 5L, 7L)), matrix(c(0L, 1L, 2L, 2L), 2))
}

test_that("the native routines coerce what R coerces and refuse the rest", {
  routines <- list(gs = generate_gs_pairs_int, sg = generate_sg_pairs_int)
  for (name in names(bad_inputs())) {
    x <- bad_inputs()[[name]]
    partner <- partner_of(x)
    for (routine in routines) {
      for (x_first in c(TRUE, FALSE)) {
        call <- function(value) if (x_first) routine(value, partner) else routine(partner, value)
        if (coercible(x)) {
          result <- suppressWarnings(call(x))
          expect_identical(result, call(suppressWarnings(as.integer(unclass(x)))), label = name)
          expect_pair_matrix(result, length(x))
        } else {
          error <- tryCatch(call(x), error = identity)
          expect_s3_class(error, "Rcpp::not_compatible")
          expect_match(conditionMessage(error), sprintf("[type=%s; target=integer]", typeof(x)), fixed = TRUE)
        }
        expect_still_working()
      }
    }
  }
})

test_that("the user-level functions compare atomic labels by value and refuse the rest", {
  for (name in names(bad_inputs())) {
    x <- bad_inputs()[[name]]
    partner <- partner_of(x)
    codes <- if (is.atomic(x) && !is.null(x)) match(as.vector(x), unique(as.vector(x))) else NULL
    if (typeof(x) == "integer") codes <- x
    # A data frame's rows are its labels; this one's are all distinct.
    if (is.data.frame(x)) codes <- x$x
    for (x_first in c(TRUE, FALSE)) {
      args <- if (x_first) list(x, partner) else list(partner, x)
      if (is.null(codes)) {
        arg <- if (x_first) "labels_a" else "labels_b"
        for (fun in list(gs_pairs, sg_pairs, pair_counts)) {
          expect_error(do.call(fun, args, quote = TRUE), sprintf("`%s` must be an atomic vector", arg), label = name)
        }
      } else {
        coded <- if (x_first) list(codes, partner) else list(partner, codes)
        result <- do.call(gs_pairs, args, quote = TRUE)
        expect_identical(colnames(result), c("first", "second"), label = name)
        expect_identical(unname(result), do.call(generate_gs_pairs_int, coded, quote = TRUE), label = name)
        expect_pair_matrix(unname(result), length(partner))
        expect_identical(unname(do.call(sg_pairs, args, quote = TRUE)), do.call(generate_sg_pairs_int, coded, quote = TRUE), label = name)
        expect_identical(do.call(pair_counts, args, quote = TRUE)[["gs"]], as.double(nrow(result)), label = name)
      }
      expect_still_working()
    }
  }
})
