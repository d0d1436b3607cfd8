# Expected rows of the user-level listings, from the pair-by-pair reference:
# 1-based, in group order or sorted by position.
expected_listing <- function(labels_a, labels_b, kind, order = "position", one_based = TRUE) {
  # Integer and factor labels group by their codes; others by their first
  # appearance.
  codes <- function(x) if (typeof(x) == "integer") as.vector(x, "integer") else match(x, unique(x))
  if (kind == "both") {
    # The cells of the joint labelling in order of first appearance, each
    # item compared as a label of its own.
    cells <- paste(codes(labels_a), codes(labels_b))
    grouping <- match(cells, unique(cells))
    compared <- seq_along(grouping)
  } else {
    grouping <- codes(if (kind == "gs") labels_b else labels_a)
    compared <- codes(if (kind == "gs") labels_a else labels_b)
  }
  rows <- reference_pairs(grouping, compared)$rows
  if (order == "position") rows <- rows[order(rows[, 1], rows[, 2]), , drop = FALSE]
  if (one_based) rows + 1L else rows
}

# Runs `code` with the option kelto.threads set to `threads`.
with_threads <- function(threads, code) {
  old <- options(kelto.threads = threads)
  on.exit(options(old))
  code
}

# Labels whose groups hold long chains of runs of one compared label, so
# that row ranges start inside a position's targets and skip runs.
chained_labels <- function(n, groups, labels) {
  list(a = sample(labels, n, replace = TRUE), b = sample(groups, n, replace = TRUE))
}

# The order in which the routines meet the groups of `labels` (distinct),
# seen through their rows: with each label twice and all compared labels
# distinct, every group lists one row.
group_order <- function(labels) {
  grouping <- c(labels, labels)
  rows <- generate_sg_pairs_int(grouping, seq_along(grouping))
  unique(grouping[rows[, 1] + 1])
}
