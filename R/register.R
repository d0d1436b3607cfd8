#' A small register of people, with typos and duplicates
#'
#' A made-up register of 363 records of 200 people, for trying record
#' linkage: about half of the people have one record, the others two to four,
#' and a later record of a person carries the slips a clerk makes (two
#' letters swapped, a letter dropped or doubled, a digit of the birth year
#' changed, the second name left out, a nickname for the first name, a new
#' town) or none. A few different people share a full name, and a few last
#' names and towns are common, so that a simple linkage rule joins some
#' records of different people too. `person` is the gold standard: pass it as
#' `labels_b`, the reference, with a linkage's clusters as `labels_a`.
#'
#' @format A data frame of 363 rows, one per record, in no particular order,
#'   and 7 columns:
#' \describe{
#'   \item{`record`}{integer, the record's number, 1 to 363.}
#'   \item{`first_name`}{character, the first name as recorded.}
#'   \item{`second_name`}{character, the second first name, `NA` when the
#'     person has none or the record leaves it out.}
#'   \item{`last_name`}{character, the last name as recorded.}
#'   \item{`birth_year`}{integer, the year of birth as recorded.}
#'   \item{`town`}{character, the town of residence.}
#'   \item{`person`}{integer, the true person the record is of, 1 to 200.}
#' }
#' @source Made up by the seeded script `data-raw/register.R` of kelto's
#'   source repository, from lists of names written in it; no record is of a
#'   real person.
#' @examples
#' # Link records that agree on last name and birth year, and score the
#' # links against the true persons.
#' rule <- paste(register$last_name, register$birth_year)
#' pair_counts(rule, register$person)
#' round(pair_metrics(rule, register$person), 3)
#' @docType data
#' @name register
#' @usage register
#' @keywords datasets
NULL
