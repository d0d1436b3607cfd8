# Progress bars for long work, drawn with cli from R's thread between steps
# of the work (the chunks of pairs_chunked()), never from the native code's
# threads. A bar is shown only where someone can watch it, and only for work
# expected to run past about two seconds, judged from the time the steps so
# far took.

progress_after_seconds <- 2

# Whether to show a bar for work expected to take `expected_seconds` in all.
progress_wanted <- function(expected_seconds, option = getOption("kelto.progress"),
                            interactive = base::interactive(),
                            cli = requireNamespace("cli", quietly = TRUE)) {
  !isFALSE(option) && interactive && cli && expected_seconds > progress_after_seconds
}

# A tracker of `total` units of work: update(done) after each step, with the
# units done so far, and close() at the end. The bar belongs to `envir`, the
# frame of the function that does the work, and closes with it on an error
# or an interrupt.
new_progress <- function(total, label, envir = parent.frame(), wanted = progress_wanted) {
  started <- Sys.time()
  bar <- NULL
  update <- function(done) {
    if (is.null(bar) && done > 0 && done < total) {
      elapsed <- as.double(Sys.time() - started, units = "secs")
      if (wanted(elapsed * total / done)) {
        bar <<- cli::cli_progress_bar(label, total = total, .envir = envir)
      }
    }
    if (!is.null(bar)) cli::cli_progress_update(id = bar, set = done, .envir = envir)
  }
  close <- function() {
    if (!is.null(bar)) cli::cli_progress_done(id = bar, .envir = envir)
    bar <<- NULL
  }
  list(update = update, close = close)
}
