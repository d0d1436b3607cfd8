#' Clusters from links: the connected components of linked pairs
#'
#' Turns the links that a matcher predicts (pairs of items it takes for the
#' same entity) into a labelling: two items share a label exactly when a
#' chain of links joins them, so that the clusters can be scored with
#' [pair_metrics()] or passed to any other function as either labelling.
#' The components are found natively by union-find, in time linear in `n`
#' plus the number of links.
#'
#' @param links The links, one per row: a matrix of two columns (integer or
#'   double) or a data frame of two such columns, holding 1-based positions
#'   of items from 1 to `n`. Rows may come in any order, repeat, or link an
#'   item to itself.
#' @param n The number of items, a whole number from 0 to 2,147,483,647:
#'   items that no link names are labels of their own.
#' @return An integer vector of `n` labels, numbered 1, 2, 3, ... in order
#'   of first appearance by position: item 1 has label 1, and each next
#'   component's label is one more than the last.
#' @seealso [pair_metrics()] to score the clusters against a reference.
#' @export
#' @examples
#' # Items 1, 2 and 4 linked through 2, item 5 to itself, item 3 alone
#' links <- rbind(c(2, 1), c(4, 2), c(5, 5))
#' labels_from_links(links, 5)
#'
#' # Predicted links scored against the true entities
#' truth <- c(1, 1, 2, 1, 3)
#' pair_metrics(labels_from_links(links, 5), truth)
labels_from_links <- function(links, n) {
  fn <- "labels_from_links"
  n <- check_count(n, "n", 0, .Machine$integer.max, fn)
  ends <- check_links(links, n, fn)
  native(fn, .Call(`_kelto_label_components`, ends$first, ends$second, n))
}
