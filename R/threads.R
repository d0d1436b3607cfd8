#' Threads of a listing
#'
#' Every listing, the native routines included, writes its rows from several
#' threads; the rows are the same for every number of threads.
#' `get_threads()` tells how many a listing uses now; `set_threads()` sets
#' the option `kelto.threads` that decides it.
#'
#' Without the option, listings use the cores available to the R process,
#' at most `OMP_NUM_THREADS` and `OMP_THREAD_LIMIT` where these environment
#' variables are set, and at most 2 under `R CMD check` (when
#' `_R_CHECK_LIMIT_CORES_` is set). A number set with `set_threads()` or
#' `options(kelto.threads = )` overrides that default, but never goes past
#' `OMP_THREAD_LIMIT`.
#'
#' @param threads A whole number of threads, at least 1, or `NULL` for the
#'   default.
#' @return `get_threads()`: the number of threads, an integer.
#'   `set_threads()`: the previous value of the option, invisibly.
#' @export
#' @examples
#' get_threads()
#' old <- set_threads(2)
#' get_threads()
#' set_threads(old)
get_threads <- function() {
  check_threads(getOption("kelto.threads"), "getOption(\"kelto.threads\")", "get_threads")
  native("get_threads", .Call(`_kelto_listing_threads`))
}

#' @rdname get_threads
#' @export
set_threads <- function(threads = NULL) {
  check_threads(threads, "threads", "set_threads")
  old <- options(kelto.threads = if (is.null(threads)) NULL else as.integer(threads))
  invisible(old$kelto.threads)
}
