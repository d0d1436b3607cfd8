# A straightforward reference for the pair generators: the groups in the
# iteration order of libstdc++'s std::unordered_map<int, ...>, simulated on
# a plain R vector, and every pair of every group examined.

bucket_counts <- c(13, 29, 59, 127, 257, 541, 1109, 2357)

# std::hash<int> is the identity; the key is sign-extended to 64 bits, so a
# negative key k hashes to 2^64 + k.
bucket_of <- function(keys, count) {
  two_to_64 <- 1
  for (i in 1:64) two_to_64 <- (2 * two_to_64) %% count
  ifelse(is.na(keys) | keys < 0, (two_to_64 + ifelse(is.na(keys), -2^31, keys) %% count) %% count, keys %% count)
}

# A key joins the front of its bucket's run, or the front of the sequence
# when its bucket is empty; on growth the sequence is rebuilt the same way.
place_key <- function(sequence, key, count) {
  at <- match(bucket_of(key, count), bucket_of(sequence, count))
  if (is.na(at)) c(key, sequence) else append(sequence, key, after = at - 1)
}

hash_map_order <- function(keys) {
  sequence <- keys[0]
  count <- 1
  for (i in seq_along(keys)) {
    needed <- bucket_counts[bucket_counts >= i][1]
    if (needed != count) {
      count <- needed
      old <- sequence
      sequence <- keys[0]
      for (key in old) sequence <- place_key(sequence, key, count)
    }
    sequence <- place_key(sequence, keys[i], count)
  }
  sequence
}

# Rows and out-of-range reads of the pair-by-pair algorithm.
reference_pairs <- function(grouping, compared) {
  first <- integer()
  second <- integer()
  reads <- integer()
  label_at <- function(p) ifelse(p < length(compared), compared[p + 1], NA_integer_)
  for (key in hash_map_order(unique(grouping))) {
    positions <- which(grouping %in% key) - 1L
    m <- length(positions)
    if (m < 2) next
    i <- rep(seq_len(m - 1), rev(seq_len(m - 1)))
    j <- unlist(lapply(seq_len(m - 1), function(k) (k + 1):m))
    p <- positions[i]
    q <- positions[j]
    label_p <- label_at(p)
    label_q <- label_at(q)
    differ <- ifelse(is.na(label_p) | is.na(label_q), is.na(label_p) != is.na(label_q), label_p != label_q)
    first <- c(first, p[differ])
    second <- c(second, q[differ])
    past_end <- rbind(ifelse(p >= length(compared), p, NA), ifelse(q >= length(compared), q, NA))
    reads <- c(reads, past_end[!is.na(past_end)])
  }
  list(rows = matrix(c(first, second), ncol = 2), reads = as.integer(reads))
}

out_of_bounds_message <- function(index, size) {
  sprintf("subscript out of bounds (index %d >= vector size %d)", index, size)
}

# Runs `code`, collecting and muffling its warnings.
with_warnings <- function(code) {
  messages <- character()
  value <- withCallingHandlers(code, warning = function(w) {
    messages <<- c(messages, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  list(value = value, warnings = messages)
}

# Random labels of one of several kinds: few or many distinct values, NA,
# negative values, and values that collide modulo the bucket counts.
random_labels <- function(n, kind = sample(c("few", "many", "na", "negative", "colliding", "extreme"), 1)) {
  distinct <- if (kind == "few") sample(1:4, 1) else max(1, sample(n + 1, 1))
  draw <- sample.int(distinct, n, replace = TRUE) - 1L
  switch(kind,
    few = draw,
    many = draw,
    na = ifelse(runif(n) < 0.2, NA_integer_, draw),
    negative = -draw,
    colliding = draw * sample(c(13L, 29L, 59L, 127L, 257L), 1),
    extreme = ifelse(runif(n) < 0.3, sample(c(-.Machine$integer.max, .Machine$integer.max, NA), n, TRUE), draw)
  )
}

# A random pair of label vectors; the compared labels are now and then
# shorter or longer than the grouping labels.
random_case <- function(max_size) {
  n <- sample(0:max_size, 1)
  grouping <- as.integer(random_labels(n))
  compared_size <- switch(sample(c("equal", "equal", "equal", "shorter", "longer"), 1),
    equal = n,
    shorter = sample(0:n, 1),
    longer = n + sample(1:3, 1)
  )
  list(grouping = grouping, compared = as.integer(random_labels(compared_size)))
}

# Checks both generators against the reference, warnings included.
expect_matches_reference <- function(grouping, compared) {
  expected <- reference_pairs(grouping, compared)
  expected_warnings <- out_of_bounds_message(expected$reads, length(compared))
  sg <- with_warnings(generate_sg_pairs_int(grouping, compared))
  gs <- with_warnings(generate_gs_pairs_int(compared, grouping))
  expect_identical(sg$value, expected$rows)
  expect_identical(sg$warnings, expected_warnings)
  expect_identical(gs$value, expected$rows)
  expect_identical(gs$warnings, expected_warnings)
}
