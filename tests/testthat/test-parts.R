# Parts: label_parts(), part = c(i, k) and positions = on the listings.

latin1 <- function(x) {
  Encoding(x) <- "latin1"
  x
}

test_that("the parts of a fixed input are fixed, for every type", {
  skip_if_not_installed("bit64")
  # A change of the hash, which databases and other programs reproduce,
  # must show here.
  cases <- list(
    integer = list(c(1L, -1L, NA, 0L, .Machine$integer.max), c(466L, 937L, 916L, 536L, 408L)),
    double = list(c(1, 0.5, -0, NaN, NA, Inf, 2^62), c(466L, 310L, 536L, 919L, 916L, 786L, 76L)),
    character = list(c("", "a", "caf\u00e9", "0123456789abcdef!", NA), c(536L, 56L, 584L, 744L, 916L)),
    logical = list(c(TRUE, FALSE, NA), c(466L, 536L, 916L)),
    raw = list(as.raw(c(0, 255)), c(536L, 973L)),
    complex = list(c(1 + 2i, 0i, complex(real = NA, imaginary = 1)), c(959L, 536L, 916L)),
    integer64 = list(bit64::as.integer64(c("9007199254740993", "-1", NA)), c(32L, 937L, 916L)),
    factor = list(factor(c("b", "a", NA)), c(679L, 56L, 916L)),
    frame = list(data.frame(x = c(1L, 1L, NA), y = c("a", "b", "a")), c(839L, 663L, 649L))
  )
  for (name in names(cases)) {
    expect_identical(label_parts(cases[[name]][[1]], 1000), cases[[name]][[2]], label = name)
  }
  expect_identical(label_parts(c(5L, NA), 1), c(1L, 1L))
  expect_identical(label_parts(character(), 3), integer())
})

test_that("labels the coding treats as equal share a part, across types too", {
  skip_if_not_installed("bit64")
  cafe_utf8 <- "caf\u00e9"
  cafe_native <- cafe_utf8
  Encoding(cafe_native) <- "unknown"
  odd_nan <- readBin(c(as.raw(7), writeBin(NaN, raw(), endian = "little")[-1]), "double", endian = "little")
  repeated_levels <- structure(c(1L, 2L, 3L, NA), levels = c("a", "a", "b"), class = "factor")
  # Each row: labels that must all fall in one part.
  equal <- list(
    zeros = list(0, -0, 0L, FALSE, bit64::as.integer64(0), as.raw(0)),
    complex_zeros = list(complex(real = -0, imaginary = 0), 0i, complex(real = 0, imaginary = -0)),
    complex_nans = list(complex(real = NaN, imaginary = 1), complex(real = -NaN, imaginary = 1)),
    nans = list(NaN, -NaN, odd_nan),
    missing = list(NA, NA_integer_, NA_real_, NA_character_, bit64::NA_integer64_, factor(NA),
                   complex(real = NA, imaginary = 1), complex(real = NaN, imaginary = NA)),
    spellings = list(latin1("caf\xe9"), cafe_utf8, cafe_native, factor(cafe_utf8)),
    whole = list(3, 3L, bit64::as.integer64(3), TRUE + 2L),
    large = list(2^53 + 2, bit64::as.integer64("9007199254740994")),
    levels = list(repeated_levels[1], repeated_levels[2], factor("a", levels = c("z", "a")), "a")
  )
  k <- .Machine$integer.max
  for (name in names(equal)) {
    parts <- vapply(equal[[name]], label_parts, 0L, k = k)
    expect_identical(unique(parts), parts[[1]], label = name)
  }
  # And labels that differ fall apart (with so many parts, by chance once
  # in two billion).
  different <- list(1.5, 1.5 + 2^-52, Inf, -Inf, NaN, NA, "NA", "na", "", "caf", 2i, 1 + 0i)
  expect_false(anyDuplicated(vapply(different, label_parts, 0L, k = k)) > 0)
  # A data frame's rows by all their columns; NA is a value of its column.
  frame <- data.frame(
    x = c(1, -0, 1, NA, NA, 0),
    y = c(cafe_utf8, "b", latin1("caf\xe9"), "b", "b", "b")
  )
  parts <- label_parts(frame, k)
  expect_identical(parts[c(1, 2, 4)] == parts[c(3, 6, 5)], c(TRUE, TRUE, TRUE))
  expect_false(parts[[1]] == parts[[2]] || parts[[2]] == parts[[4]])
})

test_that("parts are the same on any number of threads", {
  set.seed(61)
  n <- 3e5
  drawn <- sample.int(2e4, n, replace = TRUE)
  cases <- list(
    integer = drawn,
    double = drawn / 7,
    character = paste0("id", drawn),
    latin1 = latin1(paste0("\xe9", drawn)),
    frame = data.frame(x = drawn %% 11, y = paste0("id", drawn %/% 11))
  )
  for (name in names(cases)) {
    single <- with_threads(1, label_parts(cases[[name]], 97))
    # The parts are a function of the labels.
    expect_identical(single, single[match(drawn, drawn)], label = name)
    for (threads in c(2L, 3L, 8L)) {
      expect_identical(with_threads(threads, label_parts(cases[[name]], 97)), single, label = name)
    }
  }
})

# Whether the rows of the k parts of a listing are its rows, each part those
# of the whole listing whose grouping label is in it, in position order.
expect_parts_bind_to_whole <- function(a, b, kind, k, order = "position", na = "label", label = "") {
  listing <- if (kind == "gs") gs_pairs else sg_pairs
  whole <- unname(listing(a, b, order = order, na = na))
  grouping_parts <- label_parts(if (kind == "gs") b else a, k)
  for (i in seq_len(k)) {
    part <- unname(listing(a, b, order = order, na = na, part = c(i, k)))
    expected <- whole[grouping_parts[whole[, 1]] == i, , drop = FALSE]
    if (order == "group") {
      part <- part[order(part[, 1], part[, 2]), , drop = FALSE]
      expected <- expected[order(expected[, 1], expected[, 2]), , drop = FALSE]
    }
    expect_identical(part, expected, label = sprintf("%s part %d of %d", label, i, k))
  }
}

test_that("the parts of random cases bind to the whole listing", {
  set.seed(62)
  for (case in 1:60) {
    n <- sample(0:60, 1)
    type <- sample(c("integer", "double", "character", "factor", "logical", "frame"), 1)
    labels <- function() {
      if (type == "frame") {
        # Rows with NA in every column or in none.
        missing <- runif(n) < 0.2
        x <- ifelse(missing, NA, sample(1:3, n, TRUE))
        return(data.frame(x = x, y = ifelse(missing, NA, sample(c("p", "q"), n, TRUE))))
      }
      random_labels_of_type(n, type)
    }
    a <- labels()
    b <- labels()
    distinct <- nrow(unique(data.frame(b)))
    k <- sample(seq_len(distinct + 3), 1)
    kind <- sample(c("gs", "sg"), 1)
    order <- sample(c("position", "group"), 1)
    na <- sample(c("label", "singleton", "drop"), 1)
    threads <- sample(c(1L, 3L), 1)
    label <- paste(case, type, kind, order, na, "threads", threads)
    with_threads(threads, expect_parts_bind_to_whole(a, b, kind, k, order, na, label))
  }
})

test_that("a part of many items and rows equals its share of the whole", {
  set.seed(63)
  n <- 2e5
  a <- sample.int(5e4, n, replace = TRUE)
  b <- sample.int(3e4, n, replace = TRUE) %/% 5
  for (threads in c(1L, 4L)) {
    with_threads(threads, expect_parts_bind_to_whole(a, b, "sg", 3, label = paste("threads", threads)))
  }
})

test_that("shards, chunks and samples of a part are those of the part", {
  set.seed(64)
  a <- sample(6, 300, replace = TRUE)
  b <- sample(9, 300, replace = TRUE)
  part <- sg_pairs(a, b, part = c(2, 3))
  expect_gt(nrow(part), 100)
  shards <- lapply(1:4, function(j) sg_pairs(a, b, part = c(2, 3), shard = c(j, 4)))
  expect_identical(do.call(rbind, shards), part)
  chunks <- list()
  pairs_chunked(a, b, function(pairs) chunks[[length(chunks) + 1]] <<- pairs,
    kind = "sg", chunk_size = 37, part = c(2, 3)
  )
  expect_identical(do.call(rbind, chunks), part)
  set.seed(1)
  drawn <- sample_pairs(a, b, 20, kind = "sg", part = c(2, 3))
  set.seed(1)
  rows <- sort(sample.int(nrow(part), 20))
  expect_identical(drawn, part[rows, ])
})

test_that("a worker holding its part alone reports global positions", {
  set.seed(65)
  a <- sample(8, 400, replace = TRUE)
  b <- sample(12, 400, replace = TRUE)
  parts <- label_parts(b, 4)
  for (i in 1:4) {
    items <- which(parts == i)
    expected <- gs_pairs(a, b, part = c(i, 4))
    expect_identical(gs_pairs(a[items], b[items], positions = items), expected)
    expect_identical(gs_pairs(a[items], b[items], positions = as.double(items), one_based = FALSE), expected - 1L)
    expect_identical(
      gs_pairs(a[items], b[items], positions = items, order = "group"),
      gs_pairs(a, b, part = c(i, 4), order = "group")
    )
  }
  # Past 2^31 the rows are doubles, exact up to 2^53.
  items <- which(parts == 1)
  far <- items + 2^52
  local <- gs_pairs(a[items], b[items])
  mapped <- gs_pairs(a[items], b[items], positions = far)
  expect_type(mapped, "double")
  expect_identical(mapped, array(far[local], dim(local), dimnames(local)))
  expect_identical(sg_pairs(a[items], b[items], positions = far, one_based = FALSE)[1, ] + 1, sg_pairs(a[items], b[items], positions = far)[1, ])
  # Chunks and samples too.
  chunks <- list()
  pairs_chunked(a[items], b[items], function(pairs) chunks[[length(chunks) + 1]] <<- pairs,
    chunk_size = 50, positions = far
  )
  expect_identical(do.call(rbind, chunks), mapped)
  set.seed(2)
  drawn <- sample_pairs(a[items], b[items], 5, positions = far)
  expect_type(drawn, "double")
  expect_true(all(drawn[, 1] < drawn[, 2]) && all(drawn %in% far))
})

test_that("positions are refused unless one ascending whole number per item", {
  expect_snapshot(error = TRUE, {
    gs_pairs(1:3, 1:3, positions = 1:2)
    gs_pairs(1:3, 1:3, positions = c(1, 3, 2))
    gs_pairs(1:3, 1:3, positions = c(1, 1, 2))
    gs_pairs(1:3, 1:3, positions = c(0, 1, 2))
    gs_pairs(1:3, 1:3, positions = c(1, 2, NA))
    gs_pairs(1:3, 1:3, positions = c(1, 2, 2.5))
    gs_pairs(1:3, 1:3, positions = c(1, 2, 2^53 + 2))
    gs_pairs(1:3, 1:3, positions = c("1", "2", "3"))
    sg_pairs(1:3, 1:3, part = c(3, 2))
    sg_pairs(1:3, 1:3, part = 1)
    label_parts(1:3, 0)
    label_parts(list(1, 2), 2)
  })
  for (code in list(
    quote(sample_pairs(1:3, 1:3, 0, positions = 3:1)),
    quote(pairs_chunked(1:3, 1:3, print, positions = 1:4)),
    quote(label_parts(1:3, 2.5))
  )) {
    error <- tryCatch(eval(code), error = identity)
    expect_s3_class(error, "kelto_error")
    expect_identical(conditionCall(error), as.call(list(code[[1]])))
  }
})

test_that("the parts of a PSOCK cluster of two loopback workers bind to the whole", {
  skip_on_cran()
  # Workers started here, talking to the master over 127.0.0.1 (a host name
  # other than "localhost" would start them through ssh).
  cluster <- tryCatch(
    parallel::makePSOCKcluster(2,
      master = "127.0.0.1", setup_strategy = "sequential", setup_timeout = 30, timeout = 120
    ),
    error = function(error) NULL
  )
  skip_if(is.null(cluster), "no PSOCK cluster starts here")
  on.exit(parallel::stopCluster(cluster))
  parallel::clusterCall(cluster, function(paths) .libPaths(paths), .libPaths())
  set.seed(66)
  a <- sample(30, 2000, replace = TRUE)
  b <- paste0("gold", sample(40, 2000, replace = TRUE))
  parts <- label_parts(b, 4)
  # Each worker gets only its part's items, with their positions.
  work <- lapply(1:4, function(i) {
    items <- which(parts == i)
    list(a = a[items], b = b[items], items = items)
  })
  listed <- parallel::parLapply(cluster, work, function(part) {
    kelto::gs_pairs(part$a, part$b, positions = part$items)
  })
  bound <- do.call(rbind, listed)
  expect_identical(bound[order(bound[, 1], bound[, 2]), ], gs_pairs(a, b))
})

test_that("Ctrl-C stops label_parts() within half a second", {
  skip_on_cran()
  skip_on_os("windows")
  # 10^7 distinct strings made before the call: seconds on one thread, most
  # of them reading each string once on R's thread.
  result <- interrupt_listing("label_parts(labels, 8)",
    threads = 1,
    setup = "labels <- as.character(seq_len(1e7)); labels[[1]] <- labels[[1]]"
  )
  expect_true(any(grepl("^interrupted", result$output)), label = paste(result$output, collapse = "\n"))
  expect_true(any(grepl("^after 2", result$output)))
  expect_lt(result$seconds, 0.5)
})
