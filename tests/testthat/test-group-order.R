# The order in which groups are met, seen through the rows: with the grouping
# labels repeated and all compared labels distinct, every group lists rows.
group_order <- function(labels) {
  grouping <- c(labels, labels)
  rows <- generate_sg_pairs_int(grouping, seq_along(grouping))
  unique(grouping[rows[, 1] + 1])
}

test_that("groups follow the hash map's iteration order", {
  cases <- list(
    list(labels = c(5L, 5L, 5L, 7L), order = c(7L, 5L)),
    list(labels = c(3L, 1L, 3L, 2L, 1L, 3L, 2L), order = c(2L, 1L, 3L)),
    # 0 and 13 share a bucket: the later key stands directly before the earlier.
    list(labels = c(0L, 1L, 13L, 0L, 1L, 13L), order = c(1L, 13L, 0L)),
    list(labels = 0:12, order = 12:0),
    # The fourteenth key grows the map to 29 buckets, reversing the order.
    list(labels = 0:13, order = c(13L, 0:12)),
    list(labels = c(NA, 5L, -1L, 2L, NA, 5L, -1L, 2L), order = c(2L, -1L, 5L, NA))
  )
  for (case in cases) {
    expect_identical(group_order(case$labels), case$order)
  }
})

test_that("the reference order agrees with the listed order across growths and collisions", {
  set.seed(11)
  key_sets <- list(
    0:30, 0:60, 0:128, 0:260,
    sample(-200:200),
    sample(c(0:40 * 13L, 0:40 * 29L, 0:20 * 257L)),
    c(NA, -.Machine$integer.max, .Machine$integer.max, -1L, 0L, 1L)
  )
  for (keys in key_sets) {
    keys <- unique(keys)
    expect_identical(group_order(keys), hash_map_order(keys))
  }
})
