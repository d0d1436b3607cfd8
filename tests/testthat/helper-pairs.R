# Expectations worked out pair by pair, without kelto's coding or grouping of
# labels: two items share a label when their labels are identical().

# An n x n logical matrix, TRUE at [i, j] when items i and j share a label.
shared_labels <- function(labels) {
  n <- length(labels)
  if (typeof(labels) == "integer" && is.null(attributes(labels))) {
    # The bulk of the random cases: the same answer by vector comparison.
    equal <- outer(labels, labels, "==")
    missing <- is.na(labels)
    return(ifelse(is.na(equal), outer(missing, missing, "&"), equal))
  }
  same <- matrix(FALSE, n, n)
  for (i in seq_len(n)) {
    for (j in seq_len(n)) same[i, j] <- identical(labels[[i]], labels[[j]])
  }
  same
}

later_pair <- function(n) upper.tri(matrix(FALSE, n, n))

# The 1-based pairs (i, j), i < j, that `together` puts together and `apart`
# splits, in ascending order.
brute_force_pairs <- function(together, apart) {
  keep <- shared_labels(together) & !shared_labels(apart) & later_pair(length(together))
  pairs <- unname(which(keep, arr.ind = TRUE))
  pairs[order(pairs[, 1], pairs[, 2]), , drop = FALSE]
}

# pair_counts() of `labels_a` and `labels_b`, pair by pair.
brute_force_counts <- function(labels_a, labels_b) {
  later <- later_pair(length(labels_a))
  same_a <- shared_labels(labels_a)[later]
  same_b <- shared_labels(labels_b)[later]
  vapply(
    list(both = same_a & same_b, gs = same_b & !same_a, sg = same_a & !same_b, neither = !same_a & !same_b),
    sum, numeric(1)
  )
}

# Each item numbered by the first item that shares its label, the numbers
# then made dense: 1 for the first label met, 2 for the second, ...
first_appearance_codes <- function(labels) {
  first <- apply(shared_labels(labels), 1, function(same) which(same)[1])
  match(first, unique(first))
}

# What gs_pairs(), sg_pairs() and pair_counts() should say of two labellings.
brute_force_answers <- function(labels_a, labels_b) {
  list(
    gs = brute_force_pairs(labels_b, labels_a),
    sg = brute_force_pairs(labels_a, labels_b),
    counts = brute_force_counts(labels_a, labels_b),
    warnings = character()
  )
}

# What they do say, rows sorted and 1-based to compare with the above
# whatever the order of the groups. A listing that is not a plain matrix
# shows as its attributes.
kelto_answers <- function(labels_a, labels_b, one_based = FALSE) {
  run <- with_warnings(list(
    gs = unname(gs_pairs(labels_a, labels_b, one_based = one_based)),
    sg = unname(sg_pairs(labels_a, labels_b, one_based = one_based)),
    counts = unclass(pair_counts(labels_a, labels_b))
  ))
  answers <- lapply(run$value[c("gs", "sg")], function(rows) {
    if (!identical(names(attributes(rows)), "dim")) return(attributes(rows))
    sorted_pairs(rows, one_based)
  })
  c(answers, list(counts = run$value$counts, warnings = run$warnings))
}

sorted_pairs <- function(result, one_based) {
  pairs <- if (one_based) result else result + 1L
  pairs[order(pairs[, 1], pairs[, 2]), , drop = FALSE]
}
