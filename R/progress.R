# Progress bars for long work, drawn with cli from R's thread between steps
# of the work (the chunks of pairs_chunked()) or while a single native call
# polls for Ctrl-C, never from the native code's threads. A bar is shown
# only where someone can watch it, and only for work expected to run past
# about two seconds, judged from the time the steps so far took, or, for a
# single call, once it has run that long.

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

# How often a single native call calls its ticker, in seconds.
progress_tick_seconds <- 0.1

# The ticker of a native call made for `fn`, or NULL where no bar can be
# watched: a function that keeps a cli spinner with the time elapsed,
# belonging to `envir`, the frame of native(), so that it closes with the
# call, on an error or an interrupt too. cli draws a bar only once it has
# existed for two seconds (its option `cli.progress_show_after`), so calls
# that end sooner print nothing.
progress_ticker <- function(fn, envir = parent.frame(), wanted = progress_wanted(Inf)) {
  if (!wanted) {
    return(NULL)
  }
  bar <- NULL
  function() {
    if (is.null(bar)) {
      bar <<- cli::cli_progress_bar(
        format = paste0("{cli::pb_spin} ", fn, "() {cli::pb_elapsed}"),
        total = NA, .envir = envir
      )
    }
    cli::cli_progress_update(id = bar, .envir = envir)
    invisible()
  }
}
