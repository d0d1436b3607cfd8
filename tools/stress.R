# Compares both generators and pair_counts() with the pair-by-pair reference
# of the test suite on many random cases, warnings included.
# Usage: Rscript tools/stress.R [CASES] [SEED]
args <- commandArgs(trailingOnly = TRUE)
cases <- if (length(args) >= 1) as.integer(args[[1]]) else 100000L
seed <- if (length(args) >= 2) as.integer(args[[2]]) else as.integer(Sys.time()) %% 100000L
workers <- max(1L, parallel::detectCores() - 1L)

suppressPackageStartupMessages(library(kelto))
# The reference and the pair-by-pair counts, as the test suite loads them.
for (helper in Sys.glob(file.path("tests", "testthat", "helper-*.R"))) source(helper)

run_chunk <- function(chunk) {
  set.seed(seed + chunk)
  size <- ceiling(cases / workers)
  first <- (chunk - 1L) * size
  count <- max(0L, min(size, cases - first))
  tallies <- c(cases = 0, mismatches = 0, shorter = 0, longer = 0, rows = 0)
  examples <- character()
  for (i in seq_len(count)) {
    case <- random_case(300)
    problems <- reference_mismatches(case$grouping, case$compared)
    tallies[["cases"]] <- tallies[["cases"]] + 1
    tallies[["shorter"]] <- tallies[["shorter"]] + (length(case$compared) < length(case$grouping))
    tallies[["longer"]] <- tallies[["longer"]] + (length(case$compared) > length(case$grouping))
    tallies[["rows"]] <- tallies[["rows"]] + suppressWarnings(nrow(generate_sg_pairs_int(case$grouping, case$compared)))
    if (length(problems) > 0) {
      tallies[["mismatches"]] <- tallies[["mismatches"]] + 1
      if (length(examples) < 5) examples <- c(examples, deparse1(case))
    }
  }
  list(tallies = tallies, examples = examples)
}

cat(sprintf("stress: %d cases, seed %d, %d workers\n", cases, seed, workers))
chunks <- parallel::mclapply(seq_len(workers), run_chunk, mc.cores = workers)
tallies <- Reduce(`+`, lapply(chunks, `[[`, "tallies"))
examples <- unlist(lapply(chunks, `[[`, "examples"))
cat(sprintf(
  "stress: %d cases (%d with shorter and %d with longer compared labels), %.0f rows, %d mismatches\n",
  as.integer(tallies[["cases"]]), as.integer(tallies[["shorter"]]), as.integer(tallies[["longer"]]),
  tallies[["rows"]], as.integer(tallies[["mismatches"]])
))
if (length(examples) > 0) cat("first mismatching cases:\n", paste(examples, collapse = "\n"), "\n")
cat(sprintf("stress: %d passed, %d failed\n", as.integer(tallies[["cases"]] - tallies[["mismatches"]]), as.integer(tallies[["mismatches"]])))
quit(status = if (tallies[["mismatches"]] > 0 || tallies[["cases"]] < cases) 1 else 0)
