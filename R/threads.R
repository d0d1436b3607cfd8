#' Threads of a listing
#'
#' [gs_pairs()], [sg_pairs()], [both_pairs()], [pairs_chunked()],
#' [sample_pairs()], [pair_counts()], [pair_metrics()], [label_cells()],
#' [label_errors()], [cluster_metrics()], [information_metrics()] and
#' [label_parts()] list, count and score natively on several threads; the
#' results are the same for every number of threads.
#' [labels_from_links()] runs natively on R's thread. `get_threads()` tells how many they use now;
#' `set_threads()` sets the option `kelto.threads` that decides it.
#'
#' The two routines [generate_gs_pairs_int()] and [generate_sg_pairs_int()]
#' are the exception: they run on R's thread alone, whatever the option,
#' and cannot be interrupted.
#'
#' Without the option, listings use the cores available to the R process
#' (its CPU affinity), and at most:
#' * the CPUs of the process's cgroup quota (`cpu.max` of cgroup v2, or
#'   `cpu.cfs_quota_us` over `cpu.cfs_period_us` of v1), rounded up, as in a
#'   container or a batch job given fewer CPUs than the machine has;
#' * `getOption("mc.cores")`, which R's parallel frameworks set on their
#'   workers (future sets it to 1), so that workers running side by side
#'   do not each start a thread per core;
#' * `OMP_NUM_THREADS` and `OMP_THREAD_LIMIT` where these environment
#'   variables are set;
#' * 2 under `R CMD check` (when `_R_CHECK_LIMIT_CORES_` is set). A number set with `set_threads()` or
#' `options(kelto.threads = )` overrides that default, but never goes past
#' the cores available (as `data.table::setDTthreads()`) or
#' `OMP_THREAD_LIMIT`.
#'
#' `get_threads()` and every function that counts or lists read the option
#' alike: `NULL`, or a whole number, at least 1 (an integer, a double, or a
#' `bit64::integer64` by its value). Any other value, such as `1.5`, `"8"`,
#' `NA`, `0` or `c(1, 2)`, is an error of class `kelto_error_threads`
#' wherever it is read.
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
  native("get_threads", .Call(`_kelto_listing_threads`))
}

#' @rdname get_threads
#' @export
set_threads <- function(threads = NULL) {
  threads <- check_threads(threads, "threads", "set_threads")
  # Past the cores available a number only stands for them.
  setting <- if (is.null(threads)) NULL else as.integer(min(threads, .Machine$integer.max))
  old <- options(kelto.threads = setting)
  invisible(old$kelto.threads)
}
