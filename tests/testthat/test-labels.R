# Labels of every R type in either position: what the routines and the user
# functions accept, how they compare labels, and how they refuse the rest.

setClass("kelto_test_s4", representation(x = "numeric"))

# The routines coerce these by R's own rules to `as_integer`, with R's
# `warnings`; the user functions compare them by value.
coerced <- function(value, as_integer, warnings = character()) {
  list(value = value, as_integer = as_integer, warnings = warnings, atomic = TRUE)
}
# The routines refuse these, naming the R type `refused_as`; the user
# functions compare them by value.
compared_by_value <- function(value, refused_as) list(value = value, refused_as = refused_as, atomic = TRUE)
# Everything refuses these.
not_labels <- function(value, refused_as) {
  list(value = value, refused_as = refused_as, atomic = FALSE, refusal = "must be an atomic vector")
}
# The routines coerce these, without warnings, as R does; the user
# functions refuse them, saying what to pass instead.
shaped <- function(value, as_integer) {
  list(
    value = value, as_integer = as_integer, warnings = character(), atomic = FALSE,
    refusal = "must be a vector or a data frame"
  )
}

every_type <- function() {
  out_of_range <- "NAs introduced by coercion to integer range"
  list(
    NULL = not_labels(NULL, "NULL"),
    logical = coerced(c(TRUE, FALSE, NA, TRUE), c(1L, 0L, NA, 1L)),
    integer = coerced(c(3L, NA, -7L, 3L), c(3L, NA, -7L, 3L)),
    double_special = coerced(c(NaN, Inf, -Inf, NA), rep(NA_integer_, 4), out_of_range),
    double_fraction = coerced(c(0.5, 1.5, -0.5, 1.9), c(0L, 1L, 0L, 1L)),
    double_huge = coerced(c(3e9, -3e9, 1, 1), c(NA, NA, 1L, 1L), out_of_range),
    complex = coerced(c(1 + 2i, 1 + 3i, NA, 4i), c(1L, 1L, NA, 0L), "imaginary parts discarded in coercion"),
    character = compared_by_value(c("a", "b", "a", NA), "character"),
    raw = coerced(as.raw(c(0, 255, 0, 1)), c(0L, 255L, 0L, 1L)),
    list = not_labels(list(1L, 2L, 3L, 4L), "list"),
    factor = coerced(factor(c("u", "v", "u", "w")), c(1L, 2L, 1L, 3L)),
    matrix = shaped(matrix(c(1L, 2L, 1L, 2L), 2), c(1L, 2L, 1L, 2L)),
    environment = not_labels(new.env(), "environment"),
    closure = not_labels(function(x) x, "closure"),
    builtin = not_labels(sum, "builtin"),
    symbol = not_labels(as.name("labels"), "symbol"),
    call = not_labels(quote(f(x)), "language"),
    formula = not_labels(y ~ x, "language"),
    expression = not_labels(expression(1 + 2), "expression"),
    external_pointer = not_labels(getNativeSymbolInfo("_kelto_generate_gs_pairs_int", "kelto")$address, "externalptr"),
    S4 = not_labels(new("kelto_test_s4", x = 1), "S4"),
    empty_integer = coerced(integer(), integer()),
    empty_double = coerced(double(), integer()),
    empty_character = compared_by_value(character(), "character"),
    altrep_colon = coerced(1:4, 1:4),
    altrep_seq_len = coerced(seq_len(4), 1:4),
    attributes = coerced(
      structure(c(2L, 2L, 5L, 5L), names = letters[1:4], extra = "kept", class = "labels"),
      c(2L, 2L, 5L, 5L)
    )
  )
}

# Calls `check(case, args, arg)` for every type, first as `labels_a` and then
# as `labels_b`: `args` holds the two labellings, the other one of the same
# length, and `arg` names the position of the type.
for_every_type_in_both_positions <- function(check) {
  types <- every_type()
  for (name in names(types)) {
    case <- c(types[[name]], name = name)
    partner <- rep_len(c(1L, 1L, 2L, 1L), length(case$value))
    check(case, list(case$value, partner), "labels_a")
    check(case, list(partner, case$value), "labels_b")
  }
}

expect_still_working <- function() {
  expect_identical(generate_gs_pairs_int(c(1L, 1L, 2L, 2L), c(5L, 5L, 5L, 7L)), matrix(c(0L, 1L, 2L, 2L), 2))
}

test_that("the routines coerce what R coerces, with R's warnings, and refuse the rest", {
  for_every_type_in_both_positions(function(case, args, arg) {
    coerced_args <- args
    coerced_args[[match(arg, c("labels_a", "labels_b"))]] <- case$as_integer
    for (routine in list(generate_gs_pairs_int, generate_sg_pairs_int)) {
      if (is.null(case$refused_as)) {
        got <- with_warnings(do.call(routine, args))
        expect_identical(got$value, do.call(routine, coerced_args), label = case$name)
        expect_identical(got$warnings, case$warnings, label = case$name)
      } else {
        error <- tryCatch(do.call(routine, args, quote = TRUE), error = identity)
        expect_identical(class(error), c("Rcpp::not_compatible", "C++Error", "error", "condition"), label = case$name)
        expect_identical(
          conditionMessage(error),
          sprintf("Not compatible with requested type: [type=%s; target=integer].", case$refused_as),
          label = case$name
        )
        expect_still_working()
      }
    }
  })
})

test_that("the user functions compare atomic labels by value and refuse the rest", {
  for_every_type_in_both_positions(function(case, args, arg) {
    if (case$atomic) {
      expected <- brute_force_answers(args[[1]], args[[2]])
      expect_identical(kelto_answers(args[[1]], args[[2]]), expected, label = case$name)
      # Integer and factor labels are used as they are; others are numbered
      # as they are first met, which fixes the order of the groups.
      codes <- lapply(args, function(x) if (typeof(x) == "integer") x else first_appearance_codes(x))
      in_group_order <- c(args, one_based = FALSE, order = "group")
      expect_identical(unname(do.call(gs_pairs, in_group_order)), do.call(generate_gs_pairs_int, codes), label = case$name)
      expect_identical(unname(do.call(sg_pairs, in_group_order)), do.call(generate_sg_pairs_int, codes), label = case$name)
    } else {
      refusal <- paste0("^`", arg, "` ", case$refusal)
      for (fun in list(gs_pairs, sg_pairs, pair_counts)) {
        expect_error(do.call(fun, args, quote = TRUE), refusal, class = "kelto_error_labels", label = case$name)
      }
      expect_still_working()
    }
  })
})

test_that("two labels are the same exactly when they are identical", {
  cases <- list(
    double = c(1.5, 1.7, 1.5, NA, 1.7),
    # NA equals NA, NaN equals NaN, and the two differ; 0 and -0 are one label.
    missing = c(NA, NaN, NA, NaN, 0, -0),
    # A missing string is not the string "NA".
    character = c("a", "b", "a", NA, "NA", NA),
    # The same text in two encodings is one label.
    encodings = c("\u00e9", iconv("\u00e9", "UTF-8", "latin1"), "e", "\u00e9"),
    logical = c(TRUE, NA, NA, FALSE, TRUE),
    complex = c(1i, 1i, 2i, 1 + 1i, 1 + 0i, 1),
    raw = as.raw(c(1, 1, 2, 2, 255)),
    # Factors compare by level, whatever the order of the levels.
    factor = factor(c("p", "q", "p", "z"), levels = c("z", "q", "p", "unused"))
  )
  for (name in names(cases)) {
    labels <- cases[[name]]
    for (partner in list(rep(1L, length(labels)), seq_along(labels))) {
      expect_identical(kelto_answers(labels, partner), brute_force_answers(labels, partner), label = name)
      expect_identical(kelto_answers(partner, labels), brute_force_answers(partner, labels), label = name)
    }
  }
})

test_that("labels of different lengths are refused with both lengths", {
  expect_snapshot(error = TRUE, gs_pairs(1:3, 1:4))
  expect_snapshot(error = TRUE, sg_pairs(c("a", "b"), character()))
  expect_snapshot(error = TRUE, pair_counts(1, 1:2))
})

test_that("labels that are not atomic vectors are refused, saying what they are", {
  expect_snapshot(error = TRUE, pair_counts(NULL, NULL))
  expect_snapshot(error = TRUE, sg_pairs(list(1, 2), 1:2))
  expect_snapshot(error = TRUE, sg_pairs(1:2, data.frame(x = I(list(1, 2)))))
  expect_snapshot(error = TRUE, gs_pairs(quote(f(x)), 1:2))
  expect_snapshot(error = TRUE, gs_pairs(new.env(), integer()))
  expect_snapshot(error = TRUE, pair_counts(new("kelto_test_s4", x = 1), 1L))
})

test_that("a matrix or array of labels is refused, saying to pass as.vector() or a data frame", {
  expect_snapshot(error = TRUE, pair_counts(matrix(c(1, 1, 2, 2), 2), 1:4))
  expect_snapshot(error = TRUE, sg_pairs(1:8, array(1:8, c(2, 2, 2))))
  # A table of two factors is a matrix too; one of a single factor is a
  # vector with a dimension, taken as it is.
  expect_error(label_errors(table(1:2, 1:2), 1:4), class = "kelto_error_labels")
  expect_identical(gs_pairs(array(c(1, 1, 2)), c(5, 5, 5)), gs_pairs(c(1, 1, 2), c(5, 5, 5)))
})

test_that("label vectors of 2^31 elements or more are refused", {
  # A compact sequence: refused without being expanded.
  expect_snapshot(error = TRUE, pair_counts(1:2^31, 1:2^31))
  expect_snapshot(error = TRUE, sg_pairs(1:2^31, 1:2^31))
})

test_that("one_based must be TRUE or FALSE", {
  expect_snapshot(error = TRUE, gs_pairs(1:2, 1:2, one_based = NA))
  expect_snapshot(error = TRUE, sg_pairs(1:2, 1:2, one_based = "yes"))
  expect_snapshot(error = TRUE, gs_pairs(1:2, 1:2, one_based = c(TRUE, FALSE)))
  expect_snapshot(error = TRUE, sg_pairs(1:2, 1:2, one_based = 1))
})

# Runs `code` with `method` as the length() method of `class`.
with_length_method <- function(class, method, code) {
  registerS3method("length", class, method, envir = baseenv())
  on.exit(rm(list = paste0("length.", class), envir = baseenv()[[".__S3MethodsTable__."]]))
  code
}

test_that("lengths are the vectors' real lengths, whatever length() says of them", {
  labels <- structure(c(1L, 1L, 1L, 1L), class = "lab")
  with_length_method("lab", function(x) 2L, {
    expect_identical(length(labels), 2L)
    expect_error(gs_pairs(labels, c(1L, 2L)), "`labels_a` has 4 elements, `labels_b` has 2 elements", class = "kelto_error_lengths")
    expect_error(pair_counts(c(1L, 2L), labels), "`labels_a` has 2 elements, `labels_b` has 4 elements", class = "kelto_error_lengths")
    # All four items take part, and no label is read past an end.
    expect_identical(kelto_answers(labels, 1:4), brute_force_answers(unclass(labels), 1:4))
    expect_identical(kelto_answers(1:4, labels), brute_force_answers(1:4, unclass(labels)))
  })
})
