# Groups of many runs: neighbouring positions of a group with the same
# compared label form a run, and each run is linked to the next run of its
# label in its group. Groups of up to 32 runs find that run by looking ahead,
# larger ones by sorting their runs by label; either way a link must stop at
# the end of its group.

# Two groups of `size` positions side by side (grouping labels
# `rep(1:2, each = size)`), with `runs[g]` runs in group g. The compared
# labels 1 to 3 recur in both groups, and every group begins and ends with
# label 1, so that the runs on either side of the border between the groups
# share a label whichever group is listed first.
adjacent_groups <- function(runs, size = 150) {
  group_labels <- function(count) {
    labels <- c(1L, integer(count - 2), 1L)
    for (i in seq_len(count - 2) + 1) {
      allowed <- setdiff(1:3, c(labels[i - 1], if (i == count - 1) 1L))
      labels[i] <- allowed[sample.int(length(allowed), 1)]
    }
    lengths <- 1L + tabulate(sample.int(count, size - count, replace = TRUE), count)
    rep(labels, lengths)
  }
  list(grouping = rep(seq_along(runs), each = size), compared = unlist(lapply(runs, group_labels)))
}

test_that("runs link only within their group, in adjacent groups of 32, 33 and 66 runs", {
  set.seed(61)
  kinds <- list(
    gs = list(listing = gs_pairs, routine = generate_gs_pairs_int, args = function(g) list(g$compared, g$grouping)),
    sg = list(listing = sg_pairs, routine = generate_sg_pairs_int, args = function(g) list(g$grouping, g$compared))
  )
  for (runs in list(c(32, 32), c(33, 33), c(66, 66), c(32, 66), c(66, 33))) {
    groups <- adjacent_groups(runs)
    runs_per_group <- vapply(split(groups$compared, groups$grouping), function(x) length(rle(x)$lengths), 1L)
    expect_identical(unname(runs_per_group), as.integer(runs))
    for (kind in names(kinds)) {
      args <- kinds[[kind]]$args(groups)
      label <- sprintf("%s, runs %s", kind, paste(runs, collapse = " and "))
      for (order in c("position", "group")) {
        expect_identical(
          unname(kinds[[kind]]$listing(args[[1]], args[[2]], order = order)),
          expected_listing(args[[1]], args[[2]], kind, order),
          label = paste(label, order)
        )
      }
      expect_identical(
        do.call(kinds[[kind]]$routine, args),
        expected_listing(args[[1]], args[[2]], kind, "group", one_based = FALSE),
        label = paste(label, "routine")
      )
    }
  }
})
