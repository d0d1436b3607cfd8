# The adjusted Rand index at 10^8 items, where the products of pair counts
# reach 10^31: pair_metrics() against aricode, the formula in doubles, and
# scikit-learn, whose index comes from exact integers (Python's) and is
# taken as the true value. Takes a few minutes and about 10 GB.
#
# Usage, from the repository root after `make bench-metrics`:
#   R_LIBS=build/lib Rscript bench/metrics_accuracy.R
suppressPackageStartupMessages({
  library(kelto)
  library(aricode)
})
python <- "/usr/bin/python3"
items <- 1e8

set.seed(5)
cases <- list(
  # Unrelated labellings: an index near 0, a small difference of large
  # products.
  unrelated = list(sample.int(10L, items, TRUE), sample.int(10L, items, TRUE)),
  related = local({
    reference <- sample.int(1000L, items, TRUE)
    system <- reference
    moved <- runif(items) < 0.3
    system[moved] <- sample.int(1000L, sum(moved), TRUE)
    list(system, reference)
  })
)

in_doubles <- function(counts) {
  with(as.list(unclass(counts)), 2 * (both * neither - gs * sg) / ((both + gs) * (gs + neither) + (both + sg) * (sg + neither)))
}

sklearn_index <- function(system, reference) {
  files <- c(tempfile(), tempfile())
  on.exit(unlink(files))
  writeBin(system, files[1])
  writeBin(reference, files[2])
  out <- system2(python, c(file.path("bench", "sklearn_ari.py"), files, 1), stdout = TRUE)
  as.numeric(strsplit(out[length(out)], " ")[[1]][1])
}

for (name in names(cases)) {
  system <- cases[[name]][[1]]
  reference <- cases[[name]][[2]]
  truth <- sklearn_index(system, reference)
  values <- c(
    pair_metrics = pair_metrics(system, reference)[["adjusted_rand"]],
    aricode = ARI(system, reference),
    doubles = in_doubles(pair_counts(system, reference))
  )
  cat(sprintf("%s: scikit-learn %.17g\n", name, truth))
  for (contender in names(values)) {
    cat(sprintf("  %-12s %.17g  relative error %.1e\n", contender, values[[contender]], abs(values[[contender]] / truth - 1)))
  }
}
