# When long work shows a progress bar: the decision, without timing.

test_that("a bar is shown only where it can be watched, with cli, for long work", {
  cases <- list(
    # option, interactive, cli installed, expected seconds, shown
    list(NULL, TRUE, TRUE, 10, TRUE),
    list(TRUE, TRUE, TRUE, 10, TRUE),
    list(NULL, TRUE, TRUE, 1, FALSE),
    list(FALSE, TRUE, TRUE, 10, FALSE),
    list(NULL, FALSE, TRUE, 10, FALSE),
    list(NULL, TRUE, FALSE, 10, FALSE)
  )
  for (case in cases) {
    shown <- kelto:::progress_wanted(case[[4]], option = case[[1]], interactive = case[[2]], cli = case[[3]])
    expect_identical(shown, case[[5]], label = paste(deparse(case[1:4]), collapse = ""))
  }
})

test_that("the tracker asks once it has a step's time, until it shows a bar", {
  skip_if_not_installed("cli")
  asked <- numeric()
  ask <- function(answer) {
    function(seconds) {
      asked <<- c(asked, seconds)
      answer
    }
  }
  # Not shown: asked after every step but the last.
  progress <- kelto:::new_progress(4, "Working", wanted = ask(FALSE))
  for (done in 1:4) progress$update(done)
  progress$close()
  expect_length(asked, 3)
  expect_true(all(asked >= 0 & is.finite(asked)))
  # Shown after the first step: not asked again.
  asked <- numeric()
  progress <- kelto:::new_progress(4, "Working", wanted = ask(TRUE))
  for (done in 1:4) progress$update(done)
  progress$close()
  expect_length(asked, 1)
})

# Runs `code` with a ticker set for every poll of R's thread, as native()
# sets one for a tenth of a second, and puts back the one it replaced.
set_ticker <- function(ticker) .Call(kelto:::`_kelto_set_progress_ticker`, ticker, 0)

with_ticker <- function(ticker, code) {
  replaced <- set_ticker(ticker)
  on.exit(set_ticker(replaced))
  code
}

test_that("native work calls its ticker while it runs, with the same result", {
  set.seed(3)
  a <- sample.int(40, 2e4, replace = TRUE)
  b <- sample.int(40, 2e4, replace = TRUE)
  calls <- list(
    gs_pairs = function() gs_pairs(a, b),
    sg_pairs = function() sg_pairs(a, b, order = "group"),
    pair_counts = function() pair_counts(a, b),
    label_cells = function() label_cells(a, b)
  )
  for (name in names(calls)) {
    expected <- calls[[name]]()
    ticks <- 0
    listed <- with_ticker(function() ticks <<- ticks + 1, calls[[name]]())
    expect_identical(listed, expected, label = name)
    expect_gt(ticks, 0, label = name)
  }
})

test_that("an error in the ticker ends the call as kelto's native error", {
  a <- rep(1:50, 400)
  b <- rep(1:40, 500)
  expected <- gs_pairs(a, b)
  expect_error(
    with_ticker(function() stop("no terminal to draw on"), gs_pairs(a, b)),
    "no terminal to draw on",
    class = "kelto_error_native"
  )
  expect_identical(gs_pairs(a, b), expected)
})

test_that("native() sets its ticker for the call and puts back the one before", {
  outer <- function() "outer"
  inner <- function() "inner"
  seen <- with_ticker(outer, {
    during <- kelto:::native("pair_counts", set_ticker(inner), ticker = inner)
    after <- set_ticker(outer)
    list(during, after)
  })
  expect_identical(seen, list(inner, outer))
})

test_that("a single call gets a ticker only where a bar can be watched", {
  expect_null(kelto:::progress_ticker("gs_pairs", wanted = FALSE))
  skip_if_not_installed("cli")
  ticked <- function() {
    tick <- kelto:::progress_ticker("gs_pairs", wanted = TRUE)
    tick()
    tick()
  }
  expect_null(ticked())
})
