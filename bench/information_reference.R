# The reference values of tests/testthat/test-information.R: scikit-learn's
# scores (through bench/information_reference.py, run with /usr/bin/python3)
# and aricode's VI, NVI and NID of the labellings of reference_cases(), and
# scikit-learn's scores in its degenerate cases. Prints the R literals that
# the test holds. Run from the repository's root:
#   Rscript bench/information_reference.R
# with scikit-learn installed for /usr/bin/python3 and aricode for R.

source("tests/testthat/helper-information.R")

python_scores <- function(cases) {
  lines <- vapply(names(cases), function(name) {
    paste(name, paste(cases[[name]]$a, collapse = ","), paste(cases[[name]]$b, collapse = ","), sep = "\t")
  }, character(1))
  input <- tempfile(fileext = ".tsv")
  on.exit(unlink(input))
  writeLines(lines, input)
  output <- system2("/usr/bin/python3", "bench/information_reference.py", stdin = input, stdout = TRUE)
  fields <- strsplit(output, "\t")
  scores <- lapply(fields, function(f) {
    stats::setNames(as.numeric(f[-1]), c("mutual_info", "nmi", "ami", "homogeneity", "completeness", "v_measure"))
  })
  stats::setNames(scores, vapply(fields, `[`, "", 1))
}

aricode_scores <- function(case) {
  c(vi = aricode::clustComp(case$a, case$b)$VI, nvi = aricode::NVI(case$a, case$b), nid = aricode::NID(case$a, case$b))
}

literal <- function(values) {
  paste0("c(", paste(sprintf("%s = %s", names(values), sprintf("%.17g", values)), collapse = ", "), ")")
}

cases <- reference_cases()
sklearn <- python_scores(cases)
cat("# Made by bench/information_reference.R (scikit-learn ",
  system2("/usr/bin/python3", c("-c", shQuote("import sklearn; print(sklearn.__version__)")), stdout = TRUE),
  ", aricode ", as.character(utils::packageVersion("aricode")), ").\n",
  sep = ""
)
cat("reference_scores <- list(\n")
cat(paste0("  ", names(cases), " = ", vapply(names(cases), function(name) {
  literal(c(sklearn[[name]], suppressWarnings(aricode_scores(cases[[name]]))))
}, character(1)), collapse = ",\n"), "\n)\n")

degenerate <- python_scores(degenerate_cases())
cat("degenerate_scores <- list(\n")
cat(paste0("  ", names(degenerate), " = ", vapply(degenerate, literal, character(1)), collapse = ",\n"), "\n)\n")
