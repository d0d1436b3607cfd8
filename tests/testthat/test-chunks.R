# Every chunk pairs_chunked() hands over, with its first row.
collect_chunks <- function(...) {
  chunks <- list()
  first_rows <- numeric()
  listed <- pairs_chunked(..., callback = function(pairs, first_row) {
    chunks[[length(chunks) + 1]] <<- pairs
    first_rows[[length(first_rows) + 1]] <<- first_row
  })
  list(chunks = chunks, first_rows = first_rows, listed = listed)
}

test_that("the chunks are the listing, in order, in both orders", {
  set.seed(31)
  labels <- chained_labels(200, 1:4, 1:3)
  for (kind in c("gs", "sg")) {
    listing <- if (kind == "gs") gs_pairs else sg_pairs
    for (order in c("position", "group")) {
      for (one_based in c(TRUE, FALSE)) {
        full <- listing(labels$a, labels$b, one_based = one_based, order = order)
        for (chunk_size in c(1, 7, 1e7)) {
          got <- collect_chunks(labels$a, labels$b,
            kind = kind, chunk_size = chunk_size, one_based = one_based, order = order
          )
          expect_identical(do.call(rbind, got$chunks), full)
          sizes <- vapply(got$chunks, nrow, 0L)
          expect_true(all(sizes[-length(sizes)] == chunk_size) && all(sizes <= chunk_size))
          expect_identical(got$first_rows, cumsum(c(1, sizes[-length(sizes)])))
          expect_identical(got$listed, as.double(nrow(full)))
        }
      }
    }
  }
})

test_that("a chunk the callback does not keep is written over, one it keeps is not", {
  set.seed(32)
  labels <- chained_labels(300, 1:3, 1:4)
  full <- sg_pairs(labels$a, labels$b)
  # Sums weighted by position in the chunk, of every chunk: each chunk is
  # looked at, not kept.
  digests <- numeric()
  kept <- NULL
  pairs_chunked(labels$a, labels$b, function(pairs, first_row) {
    digests[[length(digests) + 1]] <<- sum(pairs * seq_along(pairs))
    if (first_row == 1) kept <<- pairs
  }, kind = "sg", chunk_size = 1000)
  starts <- seq(1, nrow(full), by = 1000)
  expected <- vapply(starts, function(start) {
    chunk <- full[start:min(nrow(full), start + 999), , drop = FALSE]
    sum(chunk * seq_along(chunk))
  }, 0)
  expect_identical(digests, expected)
  expect_identical(kept, full[1:1000, ])
})

test_that("chunks the callback does not keep are one matrix, written over in place", {
  skip_if_not_installed("data.table")
  # 4,950 rows: four chunks of 1,000 and a shorter last one.
  labels <- list(a = rep(1, 100), b = 1:100)
  for (keeps_first in c(FALSE, TRUE)) {
    addresses <- character()
    kept <- NULL
    pairs_chunked(labels$a, labels$b, function(pairs, first_row) {
      addresses[[length(addresses) + 1]] <<- data.table::address(pairs)
      if (keeps_first && first_row == 1) kept <<- pairs
    }, kind = "sg", chunk_size = 1000)
    # The kept first chunk is left alone; the last is a matrix of its size.
    matrices <- if (keeps_first) c(1L, 2L, 2L, 2L, 3L) else c(1L, 1L, 1L, 1L, 2L)
    expect_identical(match(addresses, unique(addresses)), matrices, label = paste("keeps_first =", keeps_first))
  }
  expect_identical(kept, sg_pairs(labels$a, labels$b)[1:1000, ])
})

test_that("the callback gets values: a closure that keeps them unforced keeps each chunk's", {
  labels <- list(a = rep(1, 12), b = 1:12)
  full <- sg_pairs(labels$a, labels$b)
  chunks <- list()
  first_rows <- list()
  # Neither keeps its arguments but as promises, evaluated after the listing.
  callbacks <- list(
    chunk_and_row = function(pairs, first_row) {
      chunks[[length(chunks) + 1]] <<- function() pairs
      first_rows[[length(first_rows) + 1]] <<- function() first_row
    },
    chunk_alone = function(pairs) chunks[[length(chunks) + 1]] <<- function() pairs
  )
  for (name in names(callbacks)) {
    chunks <- list()
    pairs_chunked(labels$a, labels$b, callbacks[[name]], kind = "sg", chunk_size = 10)
    expect_identical(do.call(rbind, lapply(chunks, function(chunk) chunk())), full, label = name)
  }
  expect_identical(vapply(first_rows, function(first_row) first_row(), 0), seq(1, 61, by = 10))
})

test_that("a callback of one argument gets the chunk alone, others the first row too", {
  labels <- list(a = rep(1, 6), b = 1:6)
  full <- sg_pairs(labels$a, labels$b)
  chunk_rows <- list(1:4, 5:8, 9:12, 13:15)
  with_row <- lapply(chunk_rows, function(rows) list(full[rows, ], as.double(rows[[1]])))
  chunk_alone <- lapply(with_row, `[`, 1)
  received <- function(...) got[[length(got) + 1]] <<- list(...)
  callbacks <- list(
    "function(pairs)" = list(function(pairs) received(pairs), chunk_alone),
    "function(pairs, first_row)" = list(function(pairs, first_row) received(pairs, first_row), with_row),
    "function(...)" = list(function(...) received(...), with_row),
    "function(pairs, ...)" = list(function(pairs, ...) received(pairs, ...), with_row),
    "function(pairs, first_row, more = 1)" = list(function(pairs, first_row, more = 1) received(pairs, first_row), with_row)
  )
  for (name in names(callbacks)) {
    got <- list()
    pairs_chunked(labels$a, labels$b, callbacks[[name]][[1]], kind = "sg", chunk_size = 4)
    expect_identical(got, callbacks[[name]][[2]], label = name)
  }
  # Base R's functions: a closure of one argument, a primitive whose
  # arguments args() gives, and one whose arguments it does not.
  for (callback in list(nrow, sum, `[`)) {
    expect_identical(pairs_chunked(labels$a, labels$b, callback, kind = "sg", chunk_size = 4), 15)
  }
})

test_that("a callback that returns FALSE stops the listing", {
  calls <- 0
  listed <- pairs_chunked(rep(1, 10), 1:10, function(pairs, first_row) {
    calls <<- calls + 1
    calls < 3
  }, kind = "sg", chunk_size = 4)
  expect_identical(calls, 3)
  expect_identical(listed, 12)
  # Other values, NA and NULL included, go on.
  expect_identical(pairs_chunked(rep(1, 10), 1:10, function(...) NA, kind = "sg", chunk_size = 4), 45)
})

test_that("an empty listing calls nothing, and a failing callback's error reaches the caller", {
  expect_identical(pairs_chunked(1:5, 1:5, function(...) stop("never called")), 0)
  expect_error(
    pairs_chunked(rep(1, 10), 1:10, function(...) stop("callback failed"), kind = "sg"),
    "callback failed"
  )
})

test_that("bad chunking arguments are clear errors", {
  expect_snapshot(error = TRUE, {
    pairs_chunked(1:3, 1:3, "print")
    pairs_chunked(1:3, 1:3, print, kind = "neither")
    pairs_chunked(1:3, 1:3, print, chunk_size = 0)
    pairs_chunked(1:3, 1:3, print, chunk_size = 2.5)
    pairs_chunked(1:3, 1:3, print, chunk_size = 2^31)
  })
})

test_that("a callback that can take neither the chunk nor the chunk and its row is refused, by its arity", {
  expect_snapshot(error = TRUE, {
    pairs_chunked(1:3, 1:3, function() NULL)
    pairs_chunked(1:3, 1:3, function(pairs, first_row, extra) NULL)
    pairs_chunked(1:3, 1:3, function(pairs, first_row = 1, extra, more) NULL)
    pairs_chunked(1:3, 1:3, function(..., pairs) NULL)
  })
})
