# Cells against a count of every combination in plain R, and the scores of
# cells against those of the labels they were counted from.

# The non-empty cells by first appearance of the label of a, then of b
# (kelto puts the cells of one label of a in an order of its own).
in_order_of_appearance <- function(cells, a, b) {
  rows <- order(match(cells$a, unique(a)), match(cells$b, unique(b)))
  lapply(list(a = cells$a, b = cells$b, n = cells$n), function(column) column[rows])
}

reference_cells <- function(a, b) {
  key_a <- match(a, unique(a))
  key_b <- match(b, unique(b))
  counts <- table(factor(key_a, seq_along(unique(a))), factor(key_b, seq_along(unique(b))))
  cells <- which(counts > 0, arr.ind = TRUE)
  cells <- cells[order(cells[, 1], cells[, 2]), , drop = FALSE]
  list(
    a = unique(a)[cells[, 1]], b = unique(b)[cells[, 2]],
    n = as.integer(counts[cells])
  )
}

test_that("the cells of random labels of every type are those counted in R", {
  set.seed(41)
  for (case in 1:40) {
    n <- sample(0:40, 1)
    a <- random_labels_of_type(n)
    b <- random_labels_of_type(n)
    cells <- label_cells(a, b)
    expected <- reference_cells(a, b)
    label <- paste("case", case)
    expect_s3_class(cells, c("kelto_cells", "data.frame"), exact = TRUE)
    expect_identical(names(cells), c("a", "b", "n"), label = label)
    expect_identical(unique(cells$a), unique(a), label = label)
    expect_identical(in_order_of_appearance(cells, a, b), expected, label = label)
  }
})

test_that("cells split over threads are those of one thread", {
  set.seed(42)
  n <- 200000
  a <- sample(1e5, n, replace = TRUE)
  b <- sample(c(-3e4, 7, 2^31 - 1), n, replace = TRUE) + a %% 3
  one <- with_threads(1, label_cells(a, b))
  for (threads in c(2, 7)) {
    expect_identical(with_threads(threads, label_cells(a, b)), one)
  }
  expect_identical(sum(one$n), as.integer(n))
})

test_that("data-frame labels become prefixed columns of their own types", {
  system <- data.frame(name = c("x", "x", "y", "y"), year = c(2L, 2L, 2L, 3L))
  gold <- data.frame(id = factor(c("p", "q", "q", "q")), a = c(TRUE, TRUE, TRUE, TRUE))
  cells <- label_cells(system, gold)
  expect_identical(names(cells), c("a.name", "a.year", "b.id", "b.a", "n"))
  expect_identical(cells$a.name, c("x", "x", "y", "y"))
  expect_identical(cells$b.id, factor(c("p", "q", "q", "q"))[c(1, 2, 2, 2)])
  expect_identical(cells$n, c(1L, 1L, 1L, 1L))
})

test_that("missing labels are cells as `na` says", {
  a <- c(1, NA, NA, 2, 2)
  b <- c("u", "u", NA, "u", "v")
  expect_identical(label_cells(a, b)$n, c(1L, 1L, 1L, 1L, 1L))
  singleton <- label_cells(a, b, na = "singleton")
  expect_identical(singleton$a, c(1, NA, NA, 2, 2))
  dropped <- label_cells(a, b, na = "drop")
  expect_identical(dropped$a, c(1, 2, 2))
  expect_identical(dropped$b, c("u", "u", "v"))
  for (na in c("label", "singleton", "drop")) {
    cells <- label_cells(a, b, na = na)
    expect_identical(pair_counts(cells), pair_counts(a, b, na = na), label = na)
    expect_identical(pair_metrics(cells), pair_metrics(a, b, na = na), label = na)
    expect_identical(cluster_metrics(cells), cluster_metrics(a, b, na = na), label = na)
  }
})

test_that("an `na` given with cells must be the one they were counted with", {
  a <- c(1, NA, NA, 2, 2)
  b <- c("u", "u", NA, "u", "v")
  scores <- list(pair_counts, pair_metrics, cluster_metrics, information_metrics, label_errors)
  for (na in c("label", "singleton", "drop")) {
    cells <- label_cells(a, b, na = na)
    other <- setdiff(c("label", "singleton", "drop"), na)[[1]]
    for (score in scores) {
      expect_identical(score(cells, na = na), score(cells))
      expect_error(score(cells, na = other), class = "kelto_error_cells")
    }
  }
  expect_snapshot(error = TRUE, {
    pair_counts(label_cells(a, b), na = "drop")
    pair_metrics(as_label_cells(data.frame(a = 1, b = 1, n = 2)), na = "singleton")
  })
})

# Random labels, split at random into parts, each part's cells counted on
# their own.
random_parts <- function(n, parts) {
  a <- sample(c(letters[1:6], NA), n, replace = TRUE)
  b <- sample(1:4, n, replace = TRUE) * 10
  part <- sample(parts, n, replace = TRUE)
  list(a = a, b = b, part = part)
}

test_that("the cells of parts, bound and added up, score as the whole", {
  set.seed(43)
  for (case in 1:20) {
    data <- random_parts(sample(2:60, 1), sample(1:4, 1))
    pieces <- lapply(split(seq_along(data$a), data$part), function(rows) {
      label_cells(data$a[rows], data$b[rows])
    })
    whole <- as_label_cells(do.call(rbind, pieces))
    label <- paste("case", case)
    expect_s3_class(whole, "kelto_cells")
    expect_identical(sum(whole$n), length(data$a), label = label)
    expect_identical(pair_counts(whole), pair_counts(data$a, data$b), label = label)
    expect_identical(pair_metrics(whole), pair_metrics(data$a, data$b), label = label)
    expect_identical(cluster_metrics(whole), cluster_metrics(data$a, data$b), label = label)
    sizes <- function(counts) lapply(counts, sort)
    expect_identical(
      sizes(kelto:::contingency_counts(whole)),
      sizes(kelto:::contingency_counts(data$a, data$b)),
      label = label
    )
  }
})

test_that("the cells of the parts of b are those of the whole, split by label of b", {
  set.seed(44)
  for (case in 1:10) {
    items <- sample(0:80, 1)
    a <- sample(c(letters[1:6], NA), items, replace = TRUE)
    b <- sample(c(1:10, NA), items, replace = TRUE)
    k <- sample(1:12, 1)
    for (na in c("label", "singleton", "drop")) {
      whole <- label_cells(a, b, na = na)
      parts <- lapply(seq_len(k), function(i) label_cells(a, b, na = na, part = c(i, k)))
      # Each part holds cells of its own labels of b only.
      for (i in seq_len(k)) {
        expect_true(all(label_parts(parts[[i]]$b, k) == i), label = paste("case", case, na, "part", i))
      }
      bound <- as_label_cells(do.call(rbind, parts))
      label <- paste("case", case, na)
      expect_identical(pair_counts(bound), pair_counts(whole), label = label)
      expect_identical(cluster_metrics(bound), cluster_metrics(whole), label = label)
    }
  }
  expect_error(label_cells(1:3, 1:3, part = c(3, 2)), class = "kelto_error_part")
  expect_error(label_cells(1:3, 1:2, part = c(1, 2)), class = "kelto_error_lengths")
})

test_that("information measures of labels are those of their cells, on any threads", {
  set.seed(45)
  n <- 200000
  b <- sample(6e4, n, replace = TRUE)
  a <- ifelse(runif(n) < 0.3, sample(6e4, n, replace = TRUE), b) * 7 - 2^30
  one <- with_threads(1, information_metrics(a, b))
  expect_identical(with_threads(4, information_metrics(a, b)), one)
  expect_equal(information_metrics(label_cells(a, b)), one, tolerance = 1e-14)
  expect_equal(information_metrics(as.character(a), b, na = "drop"), one, tolerance = 1e-14)
})

test_that("a count table made in plain R gives the scores of the labels", {
  set.seed(44)
  a <- sample(1:7, 80, replace = TRUE)
  b <- sample(c("p", "q", "r"), 80, replace = TRUE)
  counts <- as.data.frame(table(a = a, b = b), responseName = "n", stringsAsFactors = FALSE)
  # Empty combinations and counts as doubles, as a database may give them.
  counts$n <- as.double(counts$n)
  cells <- as_label_cells(counts)
  expect_identical(pair_counts(cells), pair_counts(a, b))
  expect_identical(pair_metrics(cells), pair_metrics(a, b))
  expect_identical(cluster_metrics(cells), cluster_metrics(a, b))
  # Empty combinations are no cells.
  expect_identical(cells$n, as.integer(counts$n[counts$n > 0]))
})

test_that("pair counts from cells stay exact past 2^53 pairs", {
  # Every count of pairs is past 2^53; the counts as doubles round the exact
  # integers (worked out in exact arithmetic) once, where arithmetic in
  # doubles would round sg and neither otherwise.
  cells <- as_label_cells(data.frame(
    a = c(1, 1, 2), b = c(1, 2, 2), n = c(603314486, 945593890, 881615795)
  ))
  expect_identical(
    sprintf("%.0f", unclass(pair_counts(cells))),
    c("1017691290692867072", "833650509079492608", "570490491710090560", "531891580209906368")
  )
  expect_true(is.finite(pair_metrics(cells)[["adjusted_rand"]]))
  too_many <- as_label_cells(data.frame(a = 1:2, b = 1, n = c(2^32, 1)))
  expect_error(pair_counts(too_many), class = "kelto_error_cells")
  expect_error(pair_metrics(too_many), class = "kelto_error_cells")
  expect_snapshot(pair_counts(too_many), error = TRUE)
})

test_that("a table with repeated or empty cells scores as its distinct cells", {
  set.seed(45)
  a <- factor(sample(c("x", "y", "z"), 60, replace = TRUE), levels = c("x", "y", "z", "unused"))
  b <- sample(1:4, 60, replace = TRUE)
  half <- rep(1:2, 30)
  tables <- list(
    bare_rbind = rbind(label_cells(a[half == 1], b[half == 1]), label_cells(a[half == 2], b[half == 2])),
    with_empty_cells = as.data.frame(table(a = a, b = b), responseName = "n", stringsAsFactors = FALSE),
    integer64_counts = if (requireNamespace("bit64", quietly = TRUE)) {
      transform(as.data.frame(table(a = a, b = b), responseName = "n"), n = bit64::as.integer64(n))
    }
  )
  for (name in names(tables)) {
    cells <- tables[[name]]
    if (!inherits(cells, "kelto_cells")) cells <- as_label_cells(cells)
    expect_identical(pair_counts(cells), pair_counts(a, b), label = name)
    expect_identical(cluster_metrics(cells), cluster_metrics(a, b), label = name)
    expect_equal(information_metrics(cells), information_metrics(a, b), tolerance = 1e-12, label = name)
    errors <- label_errors(cells)
    expect_identical(sort(errors$a$parts), sort(label_errors(a, b)$a$parts), label = name)
    expect_false(any(errors$b$items == 0), label = name)
  }
})

test_that("bad tables of cells are refused with classed errors", {
  cells <- data.frame(a = c("x", "y"), b = c(1, 2), n = c(3, 4))
  bad <- list(
    not_a_data_frame = list(a = 1, b = 1, n = 1),
    no_b = cells[c("a", "n")],
    no_n = cells[c("a", "b")],
    negative = transform(cells, n = c(3, -1)),
    fraction = transform(cells, n = c(3, 1.5)),
    na_count = transform(cells, n = c(3, NA)),
    character_count = transform(cells, n = c("3", "4")),
    na_label = transform(cells, a = c("x", NA)),
    past_2_53 = transform(cells, n = c(2^53, 2))
  )
  for (name in names(bad)) {
    expect_error(as_label_cells(bad[[name]]), class = "kelto_error_cells", label = name)
  }
  expect_snapshot(error = TRUE, {
    as_label_cells(bad$no_b)
    as_label_cells(bad$fraction)
    as_label_cells(bad$na_label)
    as_label_cells(bad$past_2_53)
    pair_counts(cells)
  })
})

test_that("cells print largest first and plot to a file", {
  cells <- label_cells(c(rep(1, 30), 2, 3, rep(4, 5)), c(rep("u", 30), "v", "v", rep("w", 5)))
  expect_snapshot({
    print(cells, n = 2)
    # Each missing label is a label of its own.
    print(label_cells(c(NA, NA, 1), c(1, 1, 1), na = "singleton"))
  })
  # A pdf device: the png device's fonts come from libraries that valgrind
  # finds leaking.
  file <- tempfile(fileext = ".pdf")
  grDevices::pdf(file)
  sizes <- plot(cells)
  grDevices::dev.off()
  expect_identical(sizes, list(a = c(30, 1, 1, 5), b = c(30, 2, 5)))
  expect_gt(file.size(file), 0)
})
