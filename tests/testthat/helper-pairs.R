# Expectations worked out pair by pair, without kelto's coding or grouping of
# labels: two items share a label when their labels are identical().

# An n x n logical matrix, TRUE at [i, j] when items i and j share a label;
# under na = "singleton", an item whose label is NA or NaN shares it with no
# other.
shared_labels <- function(labels, na = "label") {
  n <- length(labels)
  if (typeof(labels) == "integer" && is.null(attributes(labels))) {
    # The bulk of the random cases: the same answer by vector comparison.
    equal <- outer(labels, labels, "==")
    missing <- is.na(labels)
    same <- ifelse(is.na(equal), outer(missing, missing, "&"), equal)
  } else {
    items <- lapply(seq_len(n), function(i) labels[[i]])
    same <- diag(n) == 1
    for (i in seq_len(max(n - 1, 0))) {
      for (j in seq(i + 1, n)) same[i, j] <- same[j, i] <- identical(items[[i]], items[[j]])
    }
  }
  if (na == "singleton") {
    missing <- is.na(labels)
    same[missing, ] <- FALSE
    same[, missing] <- FALSE
  }
  same
}

# The pairs (i, j), i < j, that count as an n x n logical matrix: under
# na = "drop", none that involves an item with NA or NaN in either labelling.
counted_pairs <- function(labels_a, labels_b, na = "label") {
  n <- length(labels_a)
  later <- upper.tri(matrix(FALSE, n, n))
  if (na != "drop") {
    return(later)
  }
  missing <- is.na(labels_a) | is.na(labels_b)
  later & !outer(missing, missing, "|")
}

# The 1-based pairs (i, j), i < j, that `together` puts together and `apart`
# splits, in ascending order.
brute_force_pairs <- function(together, apart) brute_force_answers(apart, together)$gs

# pair_counts() of `labels_a` and `labels_b`, pair by pair.
brute_force_counts <- function(labels_a, labels_b) brute_force_answers(labels_a, labels_b)$counts

# Each item numbered by the first item that shares its label, the numbers
# then made dense: 1 for the first label met, 2 for the second, ...
first_appearance_codes <- function(labels) {
  first <- apply(shared_labels(labels), 1, function(same) which(same)[1])
  match(first, unique(first))
}

# What both_pairs(), gs_pairs(), sg_pairs() and pair_counts() should say of two labellings
# under `na`, rows 1-based in ascending order.
brute_force_answers <- function(labels_a, labels_b, na = "label") {
  same_a <- shared_labels(labels_a, na)
  same_b <- shared_labels(labels_b, na)
  counted <- counted_pairs(labels_a, labels_b, na)
  pairs_where <- function(keep) {
    pairs <- unname(which(keep & counted, arr.ind = TRUE))
    pairs[order(pairs[, 1], pairs[, 2]), , drop = FALSE]
  }
  kinds <- list(both = same_a & same_b, gs = same_b & !same_a, sg = same_a & !same_b, neither = !same_a & !same_b)
  list(
    both = pairs_where(kinds$both),
    gs = pairs_where(kinds$gs),
    sg = pairs_where(kinds$sg),
    counts = vapply(kinds, function(kind) sum(kind & counted), numeric(1)),
    warnings = character()
  )
}

# What they do say, rows sorted and 1-based to compare with the above
# whatever the order of the groups. A listing that is not a plain matrix
# shows as its attributes.
kelto_answers <- function(labels_a, labels_b, one_based = FALSE) {
  run <- with_warnings(list(
    both = unname(both_pairs(labels_a, labels_b, one_based = one_based)),
    gs = unname(gs_pairs(labels_a, labels_b, one_based = one_based)),
    sg = unname(sg_pairs(labels_a, labels_b, one_based = one_based)),
    counts = unclass(pair_counts(labels_a, labels_b))
  ))
  answers <- lapply(run$value[c("both", "gs", "sg")], function(rows) {
    if (!identical(names(attributes(rows)), "dim")) return(attributes(rows))
    sorted_pairs(rows, one_based)
  })
  c(answers, list(counts = run$value$counts, warnings = run$warnings))
}

sorted_pairs <- function(result, one_based) {
  pairs <- if (one_based) result else result + 1L
  pairs[order(pairs[, 1], pairs[, 2]), , drop = FALSE]
}
