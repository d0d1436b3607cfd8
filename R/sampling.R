#' Draw pairs at random
#'
#' Draws `size` rows uniformly without replacement from the full listing of
#' [gs_pairs()], [sg_pairs()] or [both_pairs()], without listing the others:
#' the way to look at a hundred random false merges out of billions. The draw
#' uses R's random numbers, so [set.seed()] reproduces it.
#'
#' @inheritParams pairs_chunked
#' @param size The number of rows to draw, a whole number from 0 to the
#'   number of rows of the listing ([pair_counts()] gives it).
#' @param part,positions As in [gs_pairs()]: draw from the rows of part
#'   `c(i, k)` alone, and report the positions given for the items.
#' @return An integer matrix of `size` distinct rows of the listing, in the
#'   listing's order (sorted by first position, then second); with
#'   `positions` past 2,147,483,647, a double matrix.
#' @export
#' @examples
#' set.seed(1)
#' system <- sample(50, 1e5, replace = TRUE)
#' gold <- sample(50, 1e5, replace = TRUE)
#' pair_counts(system, gold)[["sg"]]
#' sample_pairs(system, gold, 5, kind = "sg")
sample_pairs <- function(labels_a, labels_b, size, kind = c("gs", "sg", "both"), one_based = TRUE,
                         na = "label", part = NULL, positions = NULL) {
  fn <- "sample_pairs"
  kind <- choose_one(kind, listing_kinds, "kind", fn)
  size <- check_count(size, "size", 0, .Machine$integer.max, fn)
  one_based <- check_flag(one_based, "one_based", fn)
  items <- listed_items(labels_a, labels_b, kind, part, positions, fn)
  plan <- plan_listing(items$a, items$b, kind, "position", na, fn)
  on.exit(release_plan(plan))
  rows <- native(fn, .Call(`_kelto_planned_size`, plan))
  check_sample_size(size, rows, fn)
  drawn <- if (size == 0) numeric() else sort(as.double(sample.int(rows, size)))
  local_one_based <- one_based && is.null(items$positions)
  pairs <- native(fn, .Call(`_kelto_planned_rows_at`, plan, drawn, local_one_based))
  named_pairs(mapped_pairs(pairs, items$positions, one_based, fn))
}
