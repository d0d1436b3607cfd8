# The register shipped for the record-linkage vignette: what the vignette
# relies on, not how the script made it.

test_that("the register has its documented columns and types", {
  expect_s3_class(kelto::register, "data.frame")
  expect_identical(
    vapply(kelto::register, typeof, ""),
    c(
      record = "integer", first_name = "character", second_name = "character",
      last_name = "character", birth_year = "integer", town = "character",
      person = "integer"
    )
  )
  expect_identical(kelto::register$record, seq_len(nrow(kelto::register)))
  required <- setdiff(names(kelto::register), "second_name")
  expect_false(anyNA(kelto::register[required]))
})

test_that("people have records of several sizes, written differently", {
  register <- kelto::register
  sizes <- table(table(register$person))
  expect_setequal(names(sizes), c("1", "2", "3", "4"))
  # Typos: records of the same person that differ in a name or the year,
  # and a second name given on one record and missing on another.
  split_by <- function(column) pair_counts(register[[column]], register$person)[["gs"]]
  for (column in c("first_name", "last_name", "birth_year", "second_name")) {
    expect_gt(split_by(column), 0, label = column)
  }
  second_missing <- tapply(is.na(register$second_name), register$person, mean)
  expect_true(any(second_missing > 0 & second_missing < 1))
})

test_that("an exact rule links some duplicates, misses others and merges strangers", {
  rule <- paste(kelto::register$last_name, kelto::register$birth_year)
  counts <- pair_counts(rule, kelto::register$person)
  expect_gt(counts[["both"]], 0)
  expect_gt(counts[["gs"]], 0)
  expect_gt(counts[["sg"]], 0)
})
