#' Pairs of items that two labellings treat differently: gs (gold standard joins, system splits) and sg (system joins, gold standard splits)
#'
#' `labels_a` is the labelling being evaluated (a system's output, a
#' clustering) and `labels_b` the reference (a gold standard).
#' `gs_pairs()` lists the pairs of items that `labels_b` puts together and
#' `labels_a` splits: the links the system missed, its false negatives.
#' `sg_pairs()` lists the pairs that `labels_a` puts together and `labels_b`
#' splits: the system's false merges, its false positives.
#'
#' Two items share a label when their values are identical: integer and
#' factor labels are compared as they are, other atomic vectors by value, so
#' that `1.5` and `1.7` are different labels and `NA` equals `NA`.
#'
#' The rows are written natively from several threads (see [set_threads()]),
#' 1-based or 0-based without a second copy, and the same whatever the
#' number of threads. A long listing stops at Ctrl-C.
#'
#' @section Shards:
#' `shard = c(i, n)` lists rows `floor((i - 1) * R / n) + 1` to
#' `floor(i * R / n)` of the full listing of `R` rows: the `n` shards are
#' balanced by rows whatever the sizes of the groups, and bound together in
#' order they are the full listing. Each worker of a cluster can list its
#' own shard, or write it to its own file; a `parallel::makePSOCKcluster()`
#' cluster given host names spans machines.
#'
#' @section Parts:
#' `part = c(i, k)` lists the rows whose grouping label (`labels_b` for
#' `gs_pairs()`, `labels_a` for `sg_pairs()`) falls in part `i` of `k` of
#' [label_parts()]: since all the items of a label are in one part, the `k`
#' parts bound together are the full listing, each part in position order.
#' Unlike a shard, a part is planned over its own items alone, after one
#' pass over the labels that finds them, so each of `k` workers does about
#' `1/k` of the work. `shard = c(j, n)` then lists shard `j` of `n` of the
#' part.
#'
#' A worker can also be handed only the items of its part (split by
#' [label_parts()], perhaps in a database) with their positions in the
#' whole input: `positions = p` reports `p[k]` for item `k`, so that the
#' rows it returns are those of the whole input. Positions past
#' 2,147,483,647 (the items of a larger input, held by several workers)
#' make the result a double matrix. With `order = "group"`, the groups of a part come in the
#' order of its own labels.
#'
#' @param labels_a The labelling being evaluated (a system's output, a
#'   clustering); element `k` is the label of item `k`. An atomic vector
#'   (integer, factor, double, character, logical, complex or raw;
#'   character labels are compared by their text whatever its declared
#'   encoding, `bit64::integer64` labels by their 64-bit value), or a
#'   data frame (a tibble too) of such columns, whose rows' combinations of
#'   values are the labels: two rows share a label when every column is
#'   equal, `NA` equal to `NA`, as grouping by several columns in data.table
#'   or dplyr treats them. Under `na = "singleton"` or `"drop"` a row with
#'   `NA` or `NaN` in any column has a missing label.
#'   A matrix or an array is refused: pass `as.vector()` of it for a label
#'   per element, or a data frame for a label per row.
#' @param labels_b The reference (a gold standard), of the same kind and
#'   length as `labels_a`.
#' @param na How missing labels count: `"label"` (the default) makes `NA` an
#'   ordinary label, shared by all the items that carry it (`NaN` is another
#'   label); `"singleton"` makes every item whose label is `NA` or `NaN` a
#'   label of its own in that labelling; `"drop"` leaves out every pair that
#'   involves an item with `NA` or `NaN` in either labelling, so that counts
#'   and scores cover the other items only (positions still refer to the
#'   items as given).
#' @param one_based `TRUE` for 1-based positions that index R vectors
#'   directly, `FALSE` for 0-based ones.
#' @param order `"position"` sorts the rows by their first position, then
#'   their second: renaming the labels or changing their type does not change
#'   the rows. `"group"` lists them group by group, ascending within a group,
#'   the groups in the order of [generate_gs_pairs_int()]; with
#'   `one_based = FALSE` the matrix is the one that [generate_gs_pairs_int()]
#'   and [generate_sg_pairs_int()] return for integer and factor labels.
#' @param shard `NULL` for every row, or `c(i, n)` for shard `i` of `n`
#'   (see Shards).
#' @param part `NULL` for every row, or `c(i, k)` for the rows of the items
#'   in part `i` of `k` of [label_parts()] of the grouping labels (see
#'   Parts).
#' @param positions `NULL`, or the position to report for each item: a
#'   vector of whole numbers from 1 to 2^53 in ascending order, each once,
#'   as long as the labels (integers or doubles; see Parts). With
#'   `one_based = FALSE` every position is reported one less.
#' @return An integer matrix with two columns, `first` and `second`, and one
#'   row per pair, holding the positions of its two items, the smaller one
#'   first. A matrix holds at
#'   most 2,147,483,647 rows: list more with [pairs_chunked()] or in shards.
#'   With `positions`, a double matrix when a position given is past
#'   2,147,483,647, listed or not (an integer matrix otherwise).
#' @seealso [pair_counts()] to count the pairs without listing them,
#'   [pairs_chunked()] to list them in chunks, [sample_pairs()] to draw some.
#' @export
#' @examples
#' system <- c("x", "x", "y", "y")
#' gold <- c(5, 5, 5, 7)
#' gs_pairs(system, gold) # missed: items 1 and 3, 2 and 3
#' sg_pairs(system, gold) # wrongly merged: items 3 and 4
#'
#' # Flowers of one species that k-means puts in different clusters
#' set.seed(1)
#' clusters <- kmeans(iris[1:4], 3)$cluster
#' missed <- gs_pairs(clusters, iris$Species)
#' nrow(missed)
#' head(missed)
#' iris$Species[missed[1, ]]
#'
#' # The same rows in three shards
#' shards <- lapply(1:3, function(i) gs_pairs(clusters, iris$Species, shard = c(i, 3)))
#' identical(do.call(rbind, shards), missed)
#'
#' # Two unknown species: their flowers are not missed links of each other
#' species <- replace(iris$Species, c(1, 2), NA)
#' nrow(gs_pairs(clusters, species, na = "singleton"))
#'
#' \dontrun{
#' # Each worker of a cluster lists its shard and writes it to its own file
#' species <- iris$Species
#' cluster <- parallel::makePSOCKcluster(c("host1", "host2"))
#' parallel::clusterExport(cluster, c("species", "clusters"))
#' files <- parallel::parLapply(cluster, 1:2, function(i) {
#'   file <- sprintf("false-merges-%d.csv", i)
#'   pairs <- kelto::sg_pairs(clusters, species, shard = c(i, 2))
#'   utils::write.csv(pairs, file, row.names = FALSE)
#'   file
#' })
#' parallel::stopCluster(cluster)
#' }
gs_pairs <- function(labels_a, labels_b, one_based = TRUE, order = c("position", "group"),
                     shard = NULL, na = "label", part = NULL, positions = NULL) {
  list_pairs(labels_a, labels_b, "gs", one_based, order, shard, na, "gs_pairs", part, positions)
}

#' @rdname gs_pairs
#' @export
sg_pairs <- function(labels_a, labels_b, one_based = TRUE, order = c("position", "group"),
                     shard = NULL, na = "label", part = NULL, positions = NULL) {
  list_pairs(labels_a, labels_b, "sg", one_based, order, shard, na, "sg_pairs", part, positions)
}

#' Pairs of items that both labellings put together: the agreeing pairs
#'
#' `both_pairs()` lists the pairs of items that share a label in `labels_a`
#' and in `labels_b`: the true positives of `labels_a` against the reference
#' `labels_b`, the pairs behind `both` in [pair_counts()]. It lists them as
#' [gs_pairs()] lists its own, with the same columns, orders and shards, on
#' several threads, stopped by Ctrl-C, and its size checked before any row is
#' written.
#'
#' The pairs together in both labellings are the pairs within the cells of
#' the joint labelling, each item labelled by its two labels. In group order
#' the cells come in the hash order of [generate_gs_pairs_int()] applied to
#' the cells numbered 1, 2, ... in order of first appearance.
#'
#' Under `na = "singleton"` an item with a missing label in either
#' labelling is together with no other item, and under `na = "drop"` no
#' pair that involves such an item is listed.
#'
#' @inheritParams gs_pairs
#' @inherit gs_pairs return
#' @seealso [gs_pairs()] and [sg_pairs()] for the pairs on which the
#'   labellings disagree, [pair_counts()] for the number of rows,
#'   [pairs_chunked()] and [sample_pairs()] with `kind = "both"`.
#' @export
#' @examples
#' system <- c("x", "x", "x", "y")
#' gold <- c(5, 5, 7, 7)
#' both_pairs(system, gold) # items 1 and 2 are together in both
#'
#' # The flowers that k-means and the species put together
#' set.seed(1)
#' clusters <- kmeans(iris[1:4], 3)$cluster
#' agreeing <- both_pairs(clusters, iris$Species)
#' nrow(agreeing) == pair_counts(clusters, iris$Species)[["both"]]
both_pairs <- function(labels_a, labels_b, one_based = TRUE, order = c("position", "group"),
                       shard = NULL, na = "label", part = NULL, positions = NULL) {
  list_pairs(labels_a, labels_b, "both", one_based, order, shard, na, "both_pairs", part, positions)
}

list_pairs <- function(labels_a, labels_b, kind, one_based, order, shard, na, fn,
                       part = NULL, positions = NULL) {
  one_based <- check_flag(one_based, "one_based", fn)
  order <- choose_one(order, c("position", "group"), "order", fn)
  shard <- check_shard(shard, fn)
  items <- listed_items(labels_a, labels_b, kind, part, positions, fn)
  labels <- listing_labels(items$a, items$b, kind, na, fn)
  # Positions of the items listed, 0-based, when they are to be mapped.
  local_one_based <- one_based && is.null(items$positions)
  pairs <- native(fn, .Call(
    `_kelto_list_pairs`, labels$grouping, labels$compared, order, local_one_based, shard
  ))
  named_pairs(mapped_pairs(pairs, items$positions, one_based, fn))
}

# Names the columns of a listing; R sets them in place, without a copy.
named_pairs <- function(pairs) {
  colnames(pairs) <- c("first", "second")
  pairs
}

# The codes of the labels that group the items and of those compared within
# a group: `labels_b` groups the gs pairs, `labels_a` the sg pairs. The pairs
# together in both are those that the joint labelling groups and that a
# labelling of distinct labels splits. Items with a missing label that
# `na` sets apart are labels of their own in either labelling, and so in
# the joint one.
listing_kinds <- c("gs", "sg", "both")

listing_labels <- function(labels_a, labels_b, kind, na, fn) {
  labels <- prepared_labels(labels_a, labels_b, na, fn, listing = TRUE, native = TRUE)
  switch(kind,
    gs = list(grouping = labels$b, compared = labels$a),
    sg = list(grouping = labels$a, compared = labels$b),
    both = list(grouping = native(fn, .Call(`_kelto_joint_codes`, labels$a, labels$b)), compared = seq_along(labels$a))
  )
}
