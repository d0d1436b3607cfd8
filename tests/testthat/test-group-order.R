# The group order past the growths of the map's bucket array at 2,357, 5,087
# and 10,273 labels, against the order that libstdc++'s own
# std::unordered_map gives. tools/group-order-fixture.cpp wrote the fixture
# from the real map and says why these label sets.

# The labels of a set of the fixture, in the order they are first met.
fixture_labels <- function(set, size) {
  k <- seq_len(size) - 1
  # The map's bucket count after the growth that `size` labels make.
  bucket_count <- c(`2358` = 5087, `5088` = 10273, `10274` = 20753)[[as.character(size)]]
  as.integer(switch(set,
    consecutive = k + 1,
    multiples = bucket_count * (k %% 4) + k %/% 4,
    negative = ifelse(k %% 2 == 0, -(k %/% 2) - 1, k %/% 2)
  ))
}

test_that("groups past 2,357, 5,087 and 10,273 labels come in the order of libstdc++'s map", {
  # readLines() reads the xz-compressed file as it is.
  fixture <- readLines(test_path("fixtures", "group-order.txt.xz"))
  sets <- strsplit(fixture, " ", fixed = TRUE)
  expect_identical(vapply(sets, function(set) paste(set[1:2], collapse = " "), ""), paste(
    rep(c("consecutive", "multiples", "negative"), 3),
    rep(c(2358, 5088, 10274), each = 3)
  ))
  for (set in sets) {
    labels <- fixture_labels(set[[1]], as.integer(set[[2]]))
    libstdcxx_order <- as.integer(set[-(1:2)])
    expect_identical(group_order(labels), libstdcxx_order, label = paste(set[1:2], collapse = " "))
    # The user-level listing in group order meets them in the same order.
    grouping <- c(labels, labels)
    expect_identical(
      unname(gs_pairs(seq_along(grouping), grouping, one_based = FALSE, order = "group")),
      generate_gs_pairs_int(seq_along(grouping), grouping)
    )
  }
})
