# A child R process stands in for a user at the prompt pressing Ctrl-C
# while a long listing runs; the listing must stop, and R go on working.
expect_interrupted <- function(listing, threads, setup = NULL) {
  result <- interrupt_listing(listing, threads = threads, setup = setup)
  expect_true(any(grepl("^interrupted", result$output)), label = paste(c(listing, result$output), collapse = "\n"))
  expect_true(any(grepl("^after 2", result$output)))
}

test_that("Ctrl-C stops a long listing, on one thread or several", {
  skip_on_cran()
  skip_on_os("windows")
  # 312 million rows: seconds of work on one thread.
  expect_interrupted("gs_pairs(seq_len(25000), rep(1L, 25000))", threads = 1)
  expect_interrupted("gs_pairs(seq_len(25000), rep(1L, 25000), one_based = FALSE, order = \"group\")", threads = 3)
  expect_interrupted("both_pairs(rep(1L, 25000), rep(2L, 25000))", threads = 2)
  # 2.4 billion rows in chunks of 50 million.
  expect_interrupted(
    "pairs_chunked(seq_len(70000), rep(1L, 70000), function(pairs, first_row) TRUE, chunk_size = 5e7)",
    threads = 2
  )
})

test_that("Ctrl-C stops counting pairs", {
  skip_on_cran()
  skip_on_os("windows")
  # 3 x 10^7 items in clusters of two (items i and i + 1.5 x 10^7), all
  # apart in the other labelling: about a second of counting on one thread,
  # which polls for Ctrl-C between its passes. The labels are made by
  # arithmetic: drawing that many at random takes longer than the counting.
  expect_interrupted("pair_counts(compared, grouping)",
    threads = 1,
    setup = "grouping <- rep(seq_len(1.5e7), 2); compared <- seq_len(3e7) + 0L"
  )
})

# The seconds from SIGINT to the child's interrupt handler while it codes
# `labels` (made by `setup`) for pair_counts(): the coding polls for Ctrl-C
# within its passes, on the calling thread, and the other threads stop soon
# after.
coding_interrupted_after <- function(setup, threads) {
  result <- interrupt_listing("pair_counts(labels, labels)", threads = threads, setup = setup)
  expect_true(any(grepl("^interrupted", result$output)), label = paste(c(setup, result$output), collapse = "\n"))
  expect_true(any(grepl("^after 2", result$output)))
  result$seconds
}

test_that("Ctrl-C stops the coding of labels within half a second", {
  skip_on_cran()
  skip_on_os("windows")
  # Seconds of coding on one thread, in partitions of distinct keys.
  doubles <- "labels <- as.double(seq_len(6e7)) + 0.5"
  expect_lt(coding_interrupted_after(doubles, threads = 1), 0.5)
  expect_lt(coding_interrupted_after(doubles, threads = 4), 0.5)
  # Strings as as.character() gives them, made only when first read: R takes
  # a microsecond to make each, half a minute for all.
  deferred <- "labels <- as.character(as.double(seq_len(2e7)) + 0.5)"
  expect_lt(coding_interrupted_after(deferred, threads = 1), 0.5)
  # Strings made before the call (in seconds of the setup), numbered by
  # address and then read one by one: about a second of coding on one
  # thread, where 10^7 strings took half a second and were at times done
  # before the signal came.
  made <- "labels <- as.character(seq_len(2e7)); labels[[1]] <- labels[[1]]"
  expect_lt(coding_interrupted_after(made, threads = 1), 0.5)
})
