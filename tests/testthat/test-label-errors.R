# label_errors() against a reference that examines every label and every
# pair of its items.

reference_errors <- function(labels, other) {
  keys <- unique(labels)
  rows <- lapply(seq_along(keys), function(k) {
    members <- which(labels %in% keys[k])
    pairs <- if (length(members) > 1) combn(members, 2) else matrix(integer(), 2)
    split <- sum(!vapply(seq_len(ncol(pairs)), function(p) {
      identical(other[pairs[1, p]], other[pairs[2, p]])
    }, logical(1)))
    c(items = length(members), split = split, parts = length(unique(other[members])))
  })
  items <- vapply(rows, `[[`, 0, "items")
  split <- vapply(rows, `[[`, 0, "split")
  parts <- vapply(rows, `[[`, 0, "parts")
  by_split <- order(-split)
  data.frame(
    label = keys[by_split], items = as.integer(items[by_split]), pairs = choose(items[by_split], 2),
    split = split[by_split], parts = as.integer(parts[by_split])
  )
}

test_that("each label's items, pairs, split pairs and parts match the reference", {
  set.seed(31)
  for (case in 1:60) {
    n <- sample(0:30, 1)
    a <- random_labels_of_type(n)
    b <- random_labels_of_type(n)
    errors <- label_errors(a, b)
    label <- paste("case", case)
    expect_identical(errors$a, reference_errors(a, b), label = label)
    expect_identical(errors$b, reference_errors(b, a), label = label)
    counts <- pair_counts(a, b)
    expect_identical(sum(errors$a$split), counts[["sg"]], label = label)
    expect_identical(sum(errors$b$split), counts[["gs"]], label = label)
  }
})

# The same rows from the table of cells, for labellings too large to
# examine pair by pair.
errors_of_cells <- function(labels, other) {
  keys <- unique(labels)
  ids <- match(labels, keys)
  cell <- paste(ids, match(other, unique(other)))
  first_of_cell <- !duplicated(cell)
  cell_items <- tabulate(match(cell, cell[first_of_cell]))
  cell_label <- ids[first_of_cell]
  items <- tabulate(ids, length(keys))
  pairs <- items * (items - 1) / 2
  together <- vapply(split(cell_items * (cell_items - 1) / 2, factor(cell_label, seq_along(keys))), sum, 0)
  split <- pairs - unname(together)
  by_split <- order(-split)
  data.frame(
    label = keys[by_split], items = items[by_split], pairs = pairs[by_split],
    split = split[by_split], parts = tabulate(cell_label, length(keys))[by_split]
  )
}

test_that("large labellings give the rows of their cells, on any number of threads", {
  set.seed(47)
  # Enough labels for a side's rows to be split between threads.
  n <- 150000
  big <- rep(1:2, c(300, n - 300))
  cases <- list(
    "many labels" = list(a = sample.int(1e5, n, TRUE), b = sample.int(1e5, n, TRUE)),
    "codes far apart" = list(a = sample.int(50, n, TRUE) * 1000003L, b = sample.int(30000, n, TRUE)),
    "splits of thousands of pairs" = list(a = big, b = c(seq_len(300), sample.int(9, n - 300, TRUE))),
    "one label a side" = list(a = rep(7L, n), b = rep("x", n)),
    "text and missing" = list(a = sample(c(letters, NA), n, TRUE), b = sample(c(1:40, NA), n, TRUE))
  )
  for (name in names(cases)) {
    a <- cases[[name]]$a
    b <- cases[[name]]$b
    expected <- list(a = errors_of_cells(a, b), b = errors_of_cells(b, a))
    for (threads in c(1, 3)) {
      errors <- with_threads(threads, label_errors(a, b))
      label <- paste(name, "on", threads, "threads")
      expect_identical(errors$a, expected$a, label = label)
      expect_identical(errors$b, expected$b, label = label)
    }
  }
})

test_that("rows are sorted by split pairs, ties in order of first appearance", {
  errors <- label_errors(c(2, 1, 1, 2, 3, 3, 4), c(1, 2, 1, 2, 1, 1, 1))
  expect_identical(errors$a$label, c(2, 1, 3, 4))
  expect_identical(errors$a$split, c(1, 1, 0, 0))
  expect_identical(errors$b$label, c(1, 2))
  expect_identical(errors$b$split, c(9, 1))
  expect_identical(errors$b$parts, c(4L, 2L))
})

test_that("the labels of a data frame are rows of its columns", {
  system <- data.frame(block = c("x", "x", "y", "y", "x"), year = c(1, 1, 1, 2, 1))
  gold <- c(1, 2, 2, 2, 1)
  errors <- label_errors(system, gold)
  expect_identical(names(errors$a), c("label.block", "label.year", "items", "pairs", "split", "parts"))
  expect_identical(errors$a$label.block, c("x", "y", "y"))
  expect_identical(errors$a$label.year, c(1, 1, 2))
  expect_identical(errors$a$split, c(2, 0, 0))
  expect_identical(errors$b$split, c(3, 0))
  expect_identical(errors$b$parts, c(3L, 1L))
})

# The reference by the codes the counts use, with each label shown by the
# value at its first item.
reference_by_codes <- function(labels, other) {
  code_of <- function(x) {
    x <- unclass(x)
    attributes(x) <- NULL
    x
  }
  codes <- code_of(labels)
  expected <- reference_errors(codes, code_of(other))
  expected$label <- labels[match(expected$label, codes)]
  expected
}

test_that("labels whose text and code differ are counted by their code", {
  registerS3method("as.character", "kelto_test_code", function(x, ...) rep("same", length(x)), envir = baseenv())
  on.exit(rm("as.character.kelto_test_code", envir = baseenv()[[".__S3MethodsTable__."]]))
  cases <- list(
    repeated_levels = structure(c(1L, 2L, 2L), levels = c("a", "a"), class = "factor"),
    repeated_levels_and_na = structure(c(3L, 1L, NA, 2L, 3L, 1L), levels = c("a", NA, "a"), class = "factor"),
    # The level NA and the code NA are two labels.
    na_level = structure(c(1L, 2L, NA, 2L, 1L, NA), levels = c("a", NA), class = "factor"),
    same_text = structure(c(1L, 2L, 2L, 3L, 1L), class = "kelto_test_code")
  )
  for (name in names(cases)) {
    labels <- cases[[name]]
    other <- seq_along(labels) %% 2L
    errors <- label_errors(labels, other)
    reversed <- label_errors(other, labels)
    expect_identical(errors$a, reference_by_codes(labels, other), label = name)
    expect_identical(reversed$b, reference_by_codes(labels, other), label = name)
    counts <- pair_counts(labels, other)
    expect_identical(sum(errors$a$split), counts[["sg"]], label = name)
    expect_identical(sum(reversed$b$split), counts[["sg"]], label = name)
    expect_true(all(errors$a$items >= 1L), label = name)
  }
})

test_that("integer labels are shown as the same labels as doubles, on every na mode", {
  set.seed(33)
  n <- 100000
  with_na <- sample(c(1:3000, NA), n, TRUE)
  cases <- list(
    "with NA" = list(a = with_na, b = sample(c(-5:500, NA), n, TRUE)),
    "named" = list(a = stats::setNames(sample.int(2000, n, TRUE), seq_len(n)), b = with_na),
    "a sequence" = list(a = seq_len(n), b = sample.int(40, n, TRUE)),
    "codes far apart" = list(a = sample(c(-.Machine$integer.max, .Machine$integer.max, NA, 0L), n, TRUE), b = with_na)
  )
  with_integer_labels <- function(errors) {
    for (side in c("a", "b")) errors[[side]]$label <- as.integer(errors[[side]]$label)
    errors
  }
  for (name in names(cases)) {
    a <- cases[[name]]$a
    b <- cases[[name]]$b
    for (na in c("label", "singleton", "drop")) {
      expected <- with_integer_labels(label_errors(as.double(a), as.double(b), na = na))
      for (threads in c(1, 3)) {
        label <- paste(name, "under na =", na, "on", threads, "threads")
        expect_identical(with_threads(threads, label_errors(a, b, na = na)), expected, label = label)
      }
    }
  }
  # The threads write the label column of integers only when asked.
  rows <- .Call(kelto:::`_kelto_label_errors`, with_na, with_na, TRUE, FALSE)
  expect_type(rows$a$label, "integer")
  expect_identical(rows$a$label, with_na[rows$a$first])
  expect_null(rows$b$label)
})

test_that("the errors of cells are those of the labels, on any number of threads", {
  set.seed(32)
  n <- 100000
  a <- sample(3e4, n, replace = TRUE)
  b <- a %/% 3 + sample(0:1, n, replace = TRUE)
  errors <- with_threads(1, label_errors(a, b))
  expect_s3_class(errors, "kelto_label_errors")
  expect_identical(with_threads(6, label_errors(a, b)), errors)
  # Cells come by label of a, so the labels of a keep their order of first
  # appearance; those of b may tie in another order.
  from_cells <- label_errors(label_cells(a, b))
  expect_identical(from_cells$a, errors$a)
  by_label <- function(table) table[order(table$label), ]
  expect_equal(by_label(from_cells$b), by_label(errors$b), ignore_attr = "row.names")
  expect_identical(sum(errors$a$split), pair_counts(a, b)[["sg"]])
})

test_that("label errors print their totals and worst labels, sum up and plot", {
  system <- c(rep(1, 6), rep(2, 4), 3:14)
  gold <- c(1, 1, 1, 2, 2, 3, 4, 4, 5, 5, rep(6, 12))
  errors <- label_errors(system, gold)
  expect_snapshot(print(errors, n = 3))
  expect_identical(summary(errors)$split, c(sum(errors$a$split), sum(errors$b$split)))
  # A pdf device: the png device's fonts come from libraries that valgrind
  # finds leaking.
  file <- tempfile(fileext = ".pdf")
  grDevices::pdf(file)
  bars <- plot(errors, n = 2)
  grDevices::dev.off()
  expect_identical(bars$a$split, c(11, 4))
  expect_identical(bars$b$kept, c(0, 3))
  expect_gt(file.size(file), 0)
})
