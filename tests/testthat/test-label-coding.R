# Label coding: two items share a code exactly when their labels are the same
# value. The expectations come from comparing the labels two by two in R.

latin1 <- function(x) {
  Encoding(x) <- "latin1"
  x
}

as_bytes <- function(x) {
  Encoding(x) <- "bytes"
  x
}

# A NaN that is neither R's NaN nor NA, by its bit pattern.
odd_nan <- function() {
  bits <- writeBin(NaN, raw(), endian = "little")
  bits[1] <- as.raw(7)
  readBin(bits, "double", endian = "little")
}

# The native coding of labels, as the user-level functions call it.
as_codes <- function(x) kelto:::as_codes(x, "as_codes")

cafe_latin1 <- latin1("caf\xe9")
cafe_utf8 <- enc2utf8(cafe_latin1)
cafe_native <- cafe_utf8
Encoding(cafe_native) <- "unknown"

tricky_labels <- list(
  double = c(
    0, -0, NaN, -NaN, odd_nan(), NA, -NA_real_, 1.5, 1.5 + 2^-52, Inf, -Inf, 2^53, 2^53 + 1,
    5e-324, -5e-324, 0, NA, NaN
  ),
  character = c(
    cafe_latin1, cafe_utf8, "NA", NA, "na", "", "cafe", cafe_latin1, NA, "NA", "",
    latin1("\xe9t\xe9"), "\u00e9t\u00e9", "\u00c9t\u00e9"
  ),
  logical = c(TRUE, NA, FALSE, TRUE, NA, FALSE),
  raw = as.raw(c(0, 255, 0, 1, 255, 128)),
  complex = c(
    complex(real = NA, imaginary = 1), complex(real = 1, imaginary = NA), NA_complex_,
    complex(real = NaN, imaginary = 1), complex(real = -NaN, imaginary = 1),
    complex(real = 1, imaginary = NaN), complex(real = NaN, imaginary = NaN),
    complex(real = NA, imaginary = NaN), complex(real = NaN, imaginary = NA), NA_complex_,
    complex(real = -0, imaginary = 0), 0 + 0i,
    complex(real = 0, imaginary = -0), 1 + 2i, 2 + 1i, 1 + 2i
  )
)

# Complex labels keep match()'s rule: a number with an NA part is NA, and
# apart from that each part is compared as a double.
same_label <- function(x, i, j) {
  if (is.complex(x)) {
    na_part <- function(z) (is.na(Re(z)) && !is.nan(Re(z))) || (is.na(Im(z)) && !is.nan(Im(z)))
    if (na_part(x[i]) || na_part(x[j])) {
      return(na_part(x[i]) && na_part(x[j]))
    }
    return(identical(Re(x[i]), Re(x[j])) && identical(Im(x[i]), Im(x[j])))
  }
  if (inherits(x, "integer64")) {
    return(identical(as.character(x[i]), as.character(x[j])))
  }
  identical(x[i], x[j])
}

# Whether each pair of items, i < j, shares a label.
together_by_pair <- function(x) {
  n <- length(x)
  pairs <- which(upper.tri(diag(n)), arr.ind = TRUE)
  pairs <- pairs[order(pairs[, 1], pairs[, 2]), , drop = FALSE]
  together <- vapply(seq_len(nrow(pairs)), function(k) same_label(x, pairs[k, 1], pairs[k, 2]), logical(1))
  list(pairs = unname(pairs), together = together)
}

expect_codes_match_labels <- function(x, name) {
  codes <- as_codes(x)
  expect_type(codes, "integer")
  expect_length(codes, length(x))
  truth <- together_by_pair(x)
  shared <- codes[truth$pairs[, 1]] == codes[truth$pairs[, 2]]
  expect_identical(shared, truth$together, label = paste(name, "codes shared"))
  # Numbered 1, 2, ... in order of first appearance.
  expect_identical(codes, match(codes, unique(codes)), label = paste(name, "code order"))
}

test_that("codes are shared exactly by identical labels, for every type", {
  for (name in names(tricky_labels)) {
    expect_codes_match_labels(tricky_labels[[name]], name)
  }
})

test_that("codes are the numbers match() gives today", {
  for (name in names(tricky_labels)) {
    x <- tricky_labels[[name]]
    expect_identical(as_codes(x), match(x, unique(x)), label = name)
  }
  # Attributes do not count: a Date is coded by its days.
  days <- as.Date(c("2024-01-02", "2024-01-01", "2024-01-02"))
  expect_identical(as_codes(days), c(1L, 2L, 1L))
})

test_that("strings are compared by characters, whatever their declared encoding", {
  codes <- as_codes(c(cafe_latin1, cafe_utf8, cafe_native, "NA", NA, "NA", NA))
  expect_identical(codes, c(1L, 1L, 1L, 2L, 3L, 2L, 3L))
  # Strings declared as bytes are compared as they are, as identical() does,
  # and do not stop the others from being compared by characters.
  bytes <- as_bytes(cafe_utf8)
  expect_false(identical(bytes, cafe_utf8))
  expect_identical(as_codes(c(bytes, cafe_latin1, cafe_utf8, bytes)), c(1L, 2L, 2L, 1L))
})

test_that("integer and factor labels are returned as they are", {
  labels <- c(5L, NA, -.Machine$integer.max, 5L, NA)
  expect_identical(as_codes(labels), labels)
  species <- factor(c("b", "a", NA, "b"))
  expect_identical(as_codes(species), species)
  expect_identical(as_codes(integer()), integer())
  expect_identical(as_codes(character()), integer())
})

test_that("many distinct labels are coded as match() numbers them", {
  set.seed(11)
  n <- 1e5
  drawn <- sample.int(6e4, n, replace = TRUE)
  words <- latin1(paste0("\xe9", seq_len(6e4)))
  cases <- list(
    double = drawn * 2^20 + 0.5,
    negative_zero = ifelse(drawn %% 7 == 0, -0, drawn / 3),
    character = paste0("id", seq_len(6e4))[drawn],
    # Half of them in latin1: each word's two spellings are one label.
    mixed_encodings = ifelse(drawn %% 2 == 0, words[drawn], enc2utf8(words)[drawn]),
    logical = drawn %% 3 == 0,
    complex = complex(real = drawn %% 300, imaginary = drawn %/% 300)
  )
  for (name in names(cases)) {
    x <- cases[[name]]
    expected <- if (name == "mixed_encodings") match(enc2utf8(x), unique(enc2utf8(x))) else match(x, unique(x))
    expect_identical(as_codes(x), expected, label = name)
  }
  # More distinct labels than a table in memory numbers quickly: 2.2 x 10^6
  # distinct ones, then repeats of some of them, so that match() numbers each
  # by the position of its first appearance.
  first_appearance <- c(seq_len(2.2e6), sample.int(2.2e6, 1e5))
  many <- (sample.int(2.2e6) + 0.5)[first_appearance]
  expect_identical(as_codes(many), first_appearance)
  # Strings that R makes on demand.
  expect_identical(as_codes(as.character(rep_len(1:4, 10))), rep_len(1:4, 10))
  expect_identical(as_codes(as.character(1:1e5)), 1:1e5)
})

test_that("codes are the same on any number of threads", {
  set.seed(12)
  # Few distinct labels first, so that threads code stretches of them, then
  # new ones in the later stretches.
  drawn <- c(sample.int(50, 1e5, replace = TRUE), sample.int(2e5, 2e5, replace = TRUE))
  words <- latin1(paste0("\xe9", seq_len(2e5)))
  cases <- list(
    double = drawn / 7,
    character = paste0("id", drawn),
    mixed_encodings = ifelse(drawn %% 2 == 0, words[drawn], enc2utf8(words)[drawn]),
    complex = complex(real = drawn %% 300, imaginary = drawn %/% 300)
  )
  # Each case is a one-to-one function of `drawn`, so each is numbered as
  # `drawn` is.
  expected <- match(drawn, unique(drawn))
  for (name in names(cases)) {
    x <- cases[[name]]
    for (threads in c(1L, 2L, 3L, 8L)) {
      codes <- with_threads(threads, as_codes(x))
      expect_identical(codes, expected, label = paste(name, "on", threads, "threads"))
    }
  }
})

test_that("counting and metrics code labels natively as listing does", {
  set.seed(13)
  # Many distinct labels from the start, so that threads code them in
  # partitions.
  drawn <- sample.int(1e5, 3e5, replace = TRUE)
  partner <- seq_len(3e5) %/% 3L
  words <- latin1(paste0("\xe9", seq_len(1e5)))
  cases <- list(
    double = drawn / 7, character = paste0("id", drawn), complex = complex(real = drawn, imaginary = 1),
    # Every other item spelled in latin1: the two spellings of a word are one label.
    mixed_encodings = ifelse(seq_along(drawn) %% 2 == 0, words[drawn], enc2utf8(words)[drawn])
  )
  for (name in names(cases)) {
    for (threads in c(1L, 3L)) {
      with_threads(threads, {
        expect_identical(pair_counts(cases[[name]], partner), pair_counts(drawn, partner), label = name)
        expect_identical(pair_metrics(partner, cases[[name]]), pair_metrics(partner, drawn), label = name)
      })
    }
  }
})

test_that("counts and pairs of strings in every encoding match those of their codes", {
  set.seed(14)
  drawn <- sample.int(3e4, 1e5, replace = TRUE)
  partner <- seq_along(drawn) %/% 4L
  utf8_words <- enc2utf8(paste0("\u00e9", seq_len(3e4)))
  native_words <- utf8_words
  Encoding(native_words) <- "unknown"
  # Every other item in another spelling of its word.
  other <- seq_along(drawn) %% 2 == 0
  cases <- list(
    ascii = paste0("id", drawn),
    # Few items of each, so that the pairs they share stay few to list.
    ascii_with_na = ifelse(drawn %% 3000 == 0, NA, ifelse(drawn %% 3000 == 1, "NA", paste0("id", drawn))),
    utf8 = utf8_words[drawn],
    bytes = ifelse(other, as_bytes(utf8_words[drawn]), utf8_words[drawn]),
    latin1_and_utf8 = ifelse(other, iconv(utf8_words, "UTF-8", "latin1")[drawn], utf8_words[drawn]),
    native_and_utf8 = ifelse(other, native_words[drawn], utf8_words[drawn]),
    # Strings that R made at start-up, among those made now.
    old_and_new = ifelse(drawn %% 2 == 0, c(letters, LETTERS)[drawn %% 52 + 1], paste0("id", drawn)),
    one_string = rep("kelto", length(drawn))
  )
  for (name in names(cases)) {
    x <- cases[[name]]
    codes <- as_codes(x)
    for (threads in c(1L, 2L, 3L)) {
      label <- paste(name, "on", threads, "threads")
      with_threads(threads, {
        expect_identical(pair_counts(x, partner), pair_counts(codes, partner), label = label)
        expect_identical(pair_counts(partner, x), pair_counts(partner, codes), label = label)
        expect_identical(both_pairs(x, partner), both_pairs(codes, partner), label = label)
        expect_identical(gs_pairs(x, partner), gs_pairs(codes, partner), label = label)
        # One label for every item would group far too many pairs to list.
        if (name != "one_string") {
          expect_identical(sg_pairs(x, partner), sg_pairs(codes, partner), label = label)
        }
      })
    }
  }
})

test_that("integer64 labels are coded by their 64-bit value", {
  skip_if_not_installed("bit64")
  ids <- bit64::as.integer64(c("-1", "-2", NA, "0", "-1", "9007199254740993", "9007199254740992", NA, "0"))
  expect_codes_match_labels(ids, "integer64")
  expect_identical(as_codes(ids), c(1L, 2L, 3L, 4L, 1L, 5L, 6L, 3L, 4L))
  # As doubles, -1 and -2 are both NaN and NA is -0, equal to 0.
  together <- rep(1L, 4)
  expect_identical(
    unclass(pair_counts(bit64::as.integer64(c(-1, -2, NA, 0)), together)),
    c(both = 0, gs = 6, sg = 0, neither = 0)
  )
  set.seed(5)
  many <- bit64::as.integer64(sample.int(5e4, 1e5, replace = TRUE)) * bit64::as.integer64(2^40) - 1
  text <- as.character(many)
  expect_identical(as_codes(many), match(text, unique(text)))
})

# Rows of gs_pairs() and pair counts worked out pair by pair from the labels.
expect_pairs_match_labels <- function(labels_a, labels_b, name) {
  a <- together_by_pair(labels_a)
  b <- together_by_pair(labels_b)
  gs <- a$pairs[b$together & !a$together, , drop = FALSE]
  sg <- a$pairs[a$together & !b$together, , drop = FALSE]
  storage.mode(gs) <- "integer"
  storage.mode(sg) <- "integer"
  sorted <- function(rows) unname(rows[order(rows[, 1], rows[, 2]), , drop = FALSE])
  expect_identical(sorted(gs_pairs(labels_a, labels_b, one_based = TRUE)), gs, label = paste(name, "gs"))
  expect_identical(sorted(sg_pairs(labels_a, labels_b, one_based = TRUE)), sg, label = paste(name, "sg"))
  counts <- c(both = sum(a$together & b$together), gs = nrow(gs), sg = nrow(sg))
  counts <- c(counts, neither = length(a$together) - sum(counts))
  storage.mode(counts) <- "double"
  expect_identical(
    unclass(pair_counts(labels_a, labels_b)),
    counts,
    label = paste(name, "counts")
  )
}

test_that("pairs and pair counts on tricky labels match the pair-by-pair truth", {
  set.seed(3)
  labels <- tricky_labels
  if (requireNamespace("bit64", quietly = TRUE)) {
    labels$integer64 <- bit64::as.integer64(c("-1", "-2", NA, "0", "-1", NA, "0", "-2"))
  }
  for (name in names(labels)) {
    x <- labels[[name]]
    coarse <- sample(c(1.5, 2.5), length(x), replace = TRUE)
    expect_pairs_match_labels(x, coarse, name)
    expect_pairs_match_labels(coarse, x, name)
    expect_pairs_match_labels(x, rev(x), name)
  }
})

test_that("NA counts the same in a vector and in a data frame's column, for every type", {
  set.seed(4)
  for (name in names(tricky_labels)) {
    x <- tricky_labels[[name]]
    coarse <- sample(c(1.5, 2.5), length(x), replace = TRUE)
    frame <- data.frame(x = x, same = "s")
    for (na in c("label", "singleton", "drop")) {
      label <- sprintf("%s, na = \"%s\"", name, na)
      expect_identical(pair_counts(frame, coarse, na = na), pair_counts(x, coarse, na = na), label = label)
      expect_identical(gs_pairs(coarse, frame, na = na), gs_pairs(coarse, x, na = na), label = label)
      expect_identical(label_errors(coarse, frame, na = na)$a, label_errors(coarse, x, na = na)$a, label = label)
    }
  }
  # Both have an NA part: one label, NA.
  z <- c(NA_complex_, complex(real = NA, imaginary = NaN))
  expect_identical(unclass(pair_counts(data.frame(z = z), c(1, 1))), c(both = 1, gs = 0, sg = 0, neither = 0))
})
