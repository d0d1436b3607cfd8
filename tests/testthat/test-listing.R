# gs_pairs() and sg_pairs(): the pairs one labelling puts together and the
# other splits, with 0-based or 1-based positions.

test_that("integer and factor labels in group order, 0-based, give the routines' matrices", {
  a <- c(3L, 1L, 3L, 2L, 1L, 3L, 2L)
  b <- factor(c("p", "p", "q", "q", "r", "r", "s"))
  expect_identical(unname(gs_pairs(a, b, one_based = FALSE, order = "group")), generate_gs_pairs_int(a, b))
  expect_identical(unname(sg_pairs(a, b, one_based = FALSE, order = "group")), generate_sg_pairs_int(a, b))
})

# Where both_pairs(), gs_pairs(), sg_pairs() and pair_counts() differ from the pair-by-pair
# reference on labels `a` and `b`, in every na mode, order and numbering,
# warnings included: rows in position order are the reference's, in group
# order under na = "label" those of the routines' algorithm on the labels'
# codes, and under the other modes the same rows in another order.
reference_mismatches_in_every_mode <- function(a, b) {
  listings <- list(gs = gs_pairs, sg = sg_pairs, both = both_pairs)
  problems <- character()
  run <- with_warnings(for (na in c("label", "singleton", "drop")) {
    expected <- brute_force_answers(a, b, na)
    for (kind in names(listings)) {
      in_group_order <- if (na == "label") expected_listing(a, b, kind, "group")
      for (order in c("position", "group")) {
        for (one_based in c(TRUE, FALSE)) {
          rows <- unname(listings[[kind]](a, b, one_based = one_based, order = order, na = na))
          same <- if (order == "position") {
            identical(rows, expected[[kind]] - !one_based)
          } else if (na == "label") {
            identical(rows, in_group_order - !one_based)
          } else {
            identical(sorted_pairs(rows, one_based), expected[[kind]])
          }
          if (!same) {
            problems <- c(problems, sprintf("%s in %s order, na = \"%s\", one_based = %s", kind, order, na, one_based))
          }
        }
      }
    }
    if (!identical(unclass(pair_counts(a, b, na = na)), expected$counts)) {
      problems <- c(problems, sprintf("pair_counts, na = \"%s\"", na))
    }
  })
  c(problems, run$warnings)
}

test_that("listings and counts are the pair-by-pair reference's in every order and na mode", {
  set.seed(3)
  mismatches <- character()
  for (case in 1:200) {
    n <- sample(0:30, 1)
    # Integer labels with hash collisions, extremes and NA, or few labels of
    # another type, NA and NaN among them.
    labels <- replicate(2, if (runif(1) < 0.5) random_labels(n) else random_labels_of_type(n), simplify = FALSE)
    found <- reference_mismatches_in_every_mode(labels[[1]], labels[[2]])
    if (length(found) > 0) {
      mismatches <- c(mismatches, paste0(paste(deparse(labels), collapse = ""), ": ", found))
    }
  }
  # One expectation for all cases: each costs more than a case's checks.
  expect_identical(mismatches, character())
})

test_that("rows are 1-based in position order by default, or as the routines list them", {
  # Label 2 of `b` is met after label 1 but its group comes first.
  a <- c("x", "y", "x", "y", "x")
  b <- c(1, 1, 1, 2, 2)
  rows <- function(...) matrix(c(...), ncol = 2, byrow = TRUE)
  expect_identical(unname(gs_pairs(a, b)), rows(1L, 2L, 2L, 3L, 4L, 5L))
  expect_identical(unname(gs_pairs(a, b, order = "group")), rows(4L, 5L, 1L, 2L, 2L, 3L))
  expect_identical(unname(gs_pairs(a, b, one_based = FALSE, order = "group")), rows(3L, 4L, 0L, 1L, 1L, 2L))
  expect_identical(unname(sg_pairs(a, b)), rows(1L, 5L, 2L, 4L, 3L, 5L))
  expect_identical(unname(sg_pairs(a, b, order = "group")), rows(2L, 4L, 1L, 5L, 3L, 5L))
  expect_identical(unname(sg_pairs(a, b, one_based = FALSE)), rows(0L, 4L, 1L, 3L, 2L, 4L))
  expect_identical(unname(sg_pairs(integer(), integer())), matrix(integer(), ncol = 2))
})

test_that("every listing names its columns and takes the same na modes", {
  system <- c(1, 1, NA, 2, 2, 1, NA)
  gold <- c("p", "q", "q", "q", NA, "p", "q")
  listings <- list(gs = gs_pairs, both = both_pairs)
  for (kind in names(listings)) {
    for (na in c("label", "singleton", "drop")) {
      label <- sprintf("%s, na = \"%s\"", kind, na)
      full <- listings[[kind]](system, gold, na = na)
      expect_gt(nrow(full), 0)
      expect_identical(colnames(full), c("first", "second"))
      chunks <- list()
      pairs_chunked(system, gold, function(pairs, first_row) {
        chunks[[length(chunks) + 1]] <<- pairs
      }, kind = kind, chunk_size = 1, na = na)
      expect_identical(do.call(rbind, chunks), full, label = label)
      expect_identical(sample_pairs(system, gold, nrow(full), kind = kind, na = na), full, label = label)
    }
  }
})
