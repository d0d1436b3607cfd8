#' List pairs in chunks
#'
#' Plans the listing of [gs_pairs()], [sg_pairs()] or [both_pairs()] once
#' and hands its rows to `callback` in consecutive chunks, in order, so that
#' a listing of any size, past the 2,147,483,647 rows a matrix holds, can be written to a file
#' or summarised with memory for a few chunks only.
#'
#' @inheritParams gs_pairs
#' @param callback A function called once per chunk with `pairs`, the
#'   chunk's rows as an integer matrix of two columns, and `first_row`, the
#'   row number of its first row in the full listing (1-based, a double); a
#'   function of one argument (and no `...`) is called with the chunk alone.
#'   Both are values, as [lapply()] passes them: a closure that keeps them
#'   keeps this chunk's, not a later one's. Returning `FALSE` stops the
#'   listing; any other value goes on.
#' @param kind `"gs"` for the rows of [gs_pairs()], `"sg"` for those of
#'   [sg_pairs()], `"both"` for those of [both_pairs()].
#' @param chunk_size The largest number of rows in a chunk, a whole number
#'   from 1 to 2,147,483,647.
#' @section Progress:
#' In an interactive session, a listing that is expected to run past about
#' two seconds (judged from the chunks listed so far, the callback's time
#' included) shows a progress bar between chunks when cli is installed;
#' `options(kelto.progress = FALSE)` turns it off.
#'
#' @return The number of rows listed, a double, invisibly. With `positions`
#'   past 2,147,483,647, the chunks are double matrices.
#' @seealso [gs_pairs()], [pair_counts()] for the number of rows.
#' @export
#' @examples
#' a <- c(1, 1, 1, 2, 2, 3)
#' b <- c(1, 2, 3, 3, 3, 3)
#' pairs_chunked(a, b, function(pairs, first_row) {
#'   cat("rows", first_row, "to", first_row + nrow(pairs) - 1, "\n")
#' }, kind = "sg", chunk_size = 2)
#'
#' # A callback of one argument gets the chunk alone: the items of the
#' # missed links, chunk by chunk
#' missed <- integer()
#' pairs_chunked(a, b, function(pairs) missed <<- union(missed, pairs), chunk_size = 2)
#' sort(missed)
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
pairs_chunked <- function(labels_a, labels_b, callback, kind = c("gs", "sg", "both"),
                          chunk_size = 1e7, one_based = TRUE, order = c("position", "group"),
                          na = "label", part = NULL, positions = NULL) {
  fn <- "pairs_chunked"
  call_back <- chunk_caller(callback, fn)
  kind <- choose_one(kind, listing_kinds, "kind", fn)
  chunk_size <- check_count(chunk_size, "chunk_size", 1, .Machine$integer.max, fn)
  one_based <- check_flag(one_based, "one_based", fn)
  order <- choose_one(order, c("position", "group"), "order", fn)
  items <- listed_items(labels_a, labels_b, kind, part, positions, fn)
  plan <- plan_listing(items$a, items$b, kind, order, na, fn)
  on.exit(release_plan(plan))
  rows <- native(fn, .Call(`_kelto_planned_size`, plan))
  local_one_based <- one_based && is.null(items$positions)
  listed <- 0
  pairs <- NULL
  # The previous chunk's matrix is written over unless the callback kept it:
  # one chunk's memory, no new pages. The native code writes over a matrix
  # only when R counts one reference to it, that of `pairs`. So the rows come
  # back through `written` rather than as native()'s value, which the frames
  # of its tryCatch() would go on holding, and the columns are named in
  # place by the primitive `dimnames<-` on a local variable.
  written <- new.env(parent = emptyenv())
  progress <- new_progress(rows, "Listing pairs")
  on.exit(progress$close(), add = TRUE)
  while (listed < rows) {
    end <- min(rows, listed + chunk_size)
    native(fn, {
      written$rows <- .Call(`_kelto_planned_rows`, plan, listed, end, local_one_based, pairs)
      if (!is.null(items$positions)) {
        written$rows <- .Call(`_kelto_mapped_pairs`, written$rows, items$positions, one_based)
      }
      NULL
    })
    pairs <- written$rows
    written$rows <- NULL
    dimnames(pairs) <- list(NULL, c("first", "second"))
    go_on <- call_back(pairs, listed + 1)
    listed <- end
    if (isFALSE(go_on)) break
    progress$update(listed)
  }
  invisible(listed)
}

# The callback as a function of the chunk and its first row. Each call has a
# frame of its own whose arguments are forced before the callback sees them,
# so that a promise the callback keeps unforced reads this chunk and this
# row, not pairs_chunked()'s variables after the next chunk was written into
# them.
chunk_caller <- function(callback, fn) {
  if (check_callback(callback, fn) == 2) {
    function(pairs, first_row) {
      force(pairs)
      force(first_row)
      callback(pairs, first_row)
    }
  } else {
    function(pairs, first_row) {
      force(pairs)
      callback(pairs)
    }
  }
}

plan_listing <- function(labels_a, labels_b, kind, order, na, fn) {
  labels <- listing_labels(labels_a, labels_b, kind, na, fn)
  native(fn, .Call(`_kelto_plan_listing`, labels$grouping, labels$compared, order))
}

# Frees a plan at once rather than when R collects it. It reads no option
# and cannot fail, so it runs on exit without native()'s check of the thread
# option: a callback that set a bad one would leave the plan to R's garbage
# collector.
release_plan <- function(plan) {
  .Call(`_kelto_release_plan`, plan)
}
