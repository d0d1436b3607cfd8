# A straightforward reference for the pair generators: the groups in the
# iteration order of libstdc++'s std::unordered_map<int, ...>, simulated on
# a plain R vector, and every pair of every group examined.

bucket_counts <- c(13, 29, 59, 127, 257, 541, 1109, 2357)

# 2^64 modulo each bucket count, by doubling, exact in doubles.
two_to_64_mod <- vapply(bucket_counts, function(count) {
  r <- 1
  for (i in 1:64) r <- (2 * r) %% count
  r
}, numeric(1))

# std::hash<int> is the identity; the key is sign-extended to 64 bits, so a
# negative key k (NA is -2^31) hashes to 2^64 + k.
bucket_of <- function(keys, count) {
  keys <- ifelse(is.na(keys), -2^31, keys)
  ifelse(keys < 0, (two_to_64_mod[match(count, bucket_counts)] + keys %% count) %% count, keys %% count)
}

# A key joins the front of its bucket's run, or the front of the sequence
# when its bucket is empty; on growth the sequence is rebuilt the same way.
hash_map_order <- function(keys) {
  sequence <- keys[0]
  buckets <- numeric()
  count <- 1
  place <- function(key) {
    bucket <- bucket_of(key, count)
    at <- match(bucket, buckets)
    if (is.na(at)) at <- 1
    sequence <<- append(sequence, key, after = at - 1)
    buckets <<- append(buckets, bucket, after = at - 1)
  }
  for (i in seq_along(keys)) {
    needed <- bucket_counts[bucket_counts >= i][1]
    if (needed != count) {
      count <- needed
      old <- sequence
      sequence <- keys[0]
      buckets <- numeric()
      for (key in old) place(key)
    }
    place(keys[i])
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

# Runs `code`, collecting and muffling its warnings (there may be many:
# the store doubles as it fills).
with_warnings <- function(code) {
  messages <- character(64)
  count <- 0L
  value <- withCallingHandlers(code, warning = function(w) {
    count <<- count + 1L
    if (count > length(messages)) length(messages) <<- 2L * length(messages)
    messages[[count]] <<- conditionMessage(w)
    invokeRestart("muffleWarning")
  })
  list(value = value, warnings = messages[seq_len(count)])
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

# Few random labels of one R type, NA (and for doubles NaN) among them.
random_labels_of_type <- function(n, type = sample(c("integer", "double", "character", "factor", "logical"), 1)) {
  switch(type,
    integer = sample(c(1L, 2L, 3L, NA), n, replace = TRUE),
    double = sample(c(0.5, 2, -3, NA, NaN), n, replace = TRUE),
    character = sample(c("p", "q", "r", NA), n, replace = TRUE),
    # Levels in another order than first appearance, one of them unused.
    factor = factor(sample(c("u", "v", NA), n, replace = TRUE), levels = c("w", "v", "u")),
    logical = sample(c(TRUE, FALSE, NA), n, replace = TRUE)
  )
}

# A random pair of label vectors; the compared labels are now and then
# shorter or longer than the grouping labels.
random_case <- function(max_size) {
  n <- sample(0:max_size, 1)
  grouping <- as.integer(random_labels(n))
  compared_size <- switch(sample(c("equal", "equal", "equal", "shorter", "longer"), 1),
    equal = n,
    # Every read past the end warns, so long vectors lose only a few labels.
    shorter = if (n <= 40) sample(0:n, 1) else n - sample(1:8, 1),
    longer = n + sample(1:3, 1)
  )
  list(grouping = grouping, compared = as.integer(random_labels(compared_size)))
}

# Differences between kelto and the reference on one case, as text: both
# generators (warnings included) and, for labels of equal length,
# pair_counts() against the counts of helper-pairs.R.
reference_mismatches <- function(grouping, compared) {
  expected <- reference_pairs(grouping, compared)
  expected_warnings <- out_of_bounds_message(expected$reads, length(compared))
  runs <- list(
    sg = function() generate_sg_pairs_int(grouping, compared),
    gs = function() generate_gs_pairs_int(compared, grouping)
  )
  problems <- character()
  for (name in names(runs)) {
    got <- with_warnings(runs[[name]]())
    if (!identical(got$value, expected$rows)) problems <- c(problems, paste(name, "rows"))
    if (!identical(got$warnings, expected_warnings)) problems <- c(problems, paste(name, "warnings"))
  }
  if (length(grouping) == length(compared)) {
    if (!identical(unclass(pair_counts(grouping, compared)), brute_force_counts(grouping, compared))) {
      problems <- c(problems, "pair_counts")
    }
  }
  problems
}
