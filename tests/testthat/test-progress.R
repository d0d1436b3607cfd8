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
