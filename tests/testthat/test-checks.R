# Errors: their classes and their calls.

test_that("every argument error has its class and the user-level function as its call", {
  cases <- list(
    list(quote(gs_pairs(list(1), 1)), "labels"),
    list(quote(pair_metrics(data.frame(), integer())), "labels"),
    list(quote(label_errors(1:2, data.frame(x = I(list(1, 2))))), "labels"),
    list(quote(sg_pairs(1:2, 1:3)), "lengths"),
    list(quote(pair_counts(1:2, 1:2, na = "omit")), "na"),
    list(quote(gs_pairs(1:2, 1:2, order = "sorted")), "order"),
    list(quote(sg_pairs(1:2, 1:2, shard = c(0, 1))), "shard"),
    list(quote(gs_pairs(1:2, 1:2, one_based = NA)), "one_based"),
    list(quote(pairs_chunked(1:2, 1:2, "print")), "callback"),
    list(quote(pairs_chunked(1:2, 1:2, print, kind = "both")), "kind"),
    list(quote(pairs_chunked(1:2, 1:2, print, chunk_size = 0)), "chunk_size"),
    list(quote(sample_pairs(1:2, 1:2, -1)), "size"),
    list(quote(sample_pairs(c(1, 1), 1:2, 2, kind = "sg")), "size"),
    list(quote(set_threads(0)), "threads"),
    list(quote(with_threads(0, get_threads())), "threads")
  )
  for (case in cases) {
    code <- case[[1]]
    label <- deparse(code)
    error <- tryCatch(eval(code), error = identity)
    expect_identical(class(error), c(paste0("kelto_error_", case[[2]]), "kelto_error", "error", "condition"), label = label)
    # with_threads() is the tests' helper; the error comes from get_threads().
    fn <- if (identical(code[[1]], quote(with_threads))) code[[3]][[1]] else code[[1]]
    expect_identical(conditionCall(error), as.call(list(fn)), label = label)
  }
})

test_that("native errors keep their text and classes and gain kelto's; the routines' do not", {
  n <- 70000
  error <- tryCatch(gs_pairs(seq_len(n), rep(NA_character_, n)), error = identity)
  expect_identical(
    class(error),
    c("kelto_error_native", "kelto_error", "std::overflow_error", "C++Error", "error", "condition")
  )
  expect_identical(conditionCall(error), quote(gs_pairs()))
  expect_identical(
    conditionMessage(error),
    paste(
      "too many pairs to list: 2449965000 pairs, but a pair matrix holds at most 2147483647 rows;",
      "pairs_chunked() lists them in chunks, shard = c(i, n) in parts, and pair_counts() counts them"
    )
  )
  routine_error <- tryCatch(generate_gs_pairs_int(seq_len(65537), rep(1L, 65537)), error = identity)
  expect_identical(class(routine_error), c("std::overflow_error", "C++Error", "error", "condition"))
})

test_that("an error of the callback reaches the caller as it is", {
  failure <- errorCondition("callback failed", class = "callback_error")
  caught <- tryCatch(pairs_chunked(c(1, 1, 1), 1:3, function(...) stop(failure), kind = "sg"), error = identity)
  expect_identical(caught, failure)
})
