#' List pairs in chunks
#'
#' Plans the listing of [gs_pairs()] or [sg_pairs()] once and hands its rows
#' to `callback` in consecutive chunks, in order, so that a listing of any
#' size, past the 2,147,483,647 rows a matrix holds, can be written to a file
#' or summarised with memory for a few chunks only.
#'
#' @inheritParams gs_pairs
#' @param callback A function of two arguments, called once per chunk:
#'   `pairs`, the chunk's rows as an integer matrix of two columns, and
#'   `first_row`, the row number of its first row in the full listing
#'   (1-based, a double). Returning `FALSE` stops the listing; any other
#'   value goes on.
#' @param kind `"gs"` for the rows of [gs_pairs()], `"sg"` for those of
#'   [sg_pairs()].
#' @param chunk_size The largest number of rows in a chunk, a whole number
#'   from 1 to 2,147,483,647.
#' @return The number of rows listed, a double, invisibly.
#' @seealso [gs_pairs()], [pair_counts()] for the number of rows.
#' @export
#' @examples
#' a <- c(1, 1, 1, 2, 2, 3)
#' b <- c(1, 2, 3, 3, 3, 3)
#' pairs_chunked(a, b, function(pairs, first_row) {
#'   cat("rows", first_row, "to", first_row + nrow(pairs) - 1, "\n")
#' }, kind = "sg", chunk_size = 2)
#'
#' # Every pair of a large listing into one file, ten million rows at a time
#' if (requireNamespace("data.table", quietly = TRUE)) {
#'   file <- tempfile(fileext = ".csv")
#'   set.seed(1)
#'   system <- sample(100, 1e4, replace = TRUE)
#'   gold <- sample(100, 1e4, replace = TRUE)
#'   pairs_chunked(system, gold, function(pairs, first_row) {
#'     data.table::fwrite(data.table::as.data.table(pairs), file,
#'       append = first_row > 1, col.names = first_row == 1
#'     )
#'   }, kind = "sg")
#'   nrow(data.table::fread(file))
#'   unlink(file)
#' }
pairs_chunked <- function(labels_a, labels_b, callback, kind = c("gs", "sg"), chunk_size = 1e7,
                          one_based = TRUE, order = c("position", "group"), na = "label") {
  if (!is.function(callback)) {
    stop(sprintf("`callback` must be a function, not %s.", describe(callback)), call. = FALSE)
  }
  kind <- choose_one(kind, c("gs", "sg"), "kind")
  check_count(chunk_size, "chunk_size", 1, .Machine$integer.max)
  check_flag(one_based, "one_based")
  order <- choose_one(order, c("position", "group"), "order")
  plan <- plan_listing(labels_a, labels_b, kind, order, na)
  on.exit(.Call(`_kelto_release_plan`, plan))
  rows <- .Call(`_kelto_planned_size`, plan)
  listed <- 0
  pairs <- NULL
  while (listed < rows) {
    end <- min(rows, listed + chunk_size)
    # The previous chunk's matrix is written over unless the callback kept
    # it (R counts the references): one chunk's memory, no new pages.
    pairs <- named_pairs(.Call(`_kelto_planned_rows`, plan, listed, end, one_based, pairs))
    go_on <- callback(pairs, listed + 1)
    listed <- end
    if (isFALSE(go_on)) break
  }
  invisible(listed)
}

plan_listing <- function(labels_a, labels_b, kind, order, na = "label") {
  labels <- listing_labels(labels_a, labels_b, kind, na)
  .Call(`_kelto_plan_listing`, labels$grouping, labels$compared, order)
}

check_count <- function(x, arg, lowest, highest) {
  if (!is.numeric(x) || length(x) != 1 || is.na(x) || x != round(x) ||
    x < lowest || x > highest) {
    stop(
      sprintf(
        "`%s` must be a whole number from %s to %s, not %s.",
        arg, format(lowest, big.mark = ",", scientific = FALSE),
        format(highest, big.mark = ",", scientific = FALSE), describe_value(x)
      ),
      call. = FALSE
    )
  }
}
