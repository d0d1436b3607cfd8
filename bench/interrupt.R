# Seconds from Ctrl-C (SIGINT sent to a child R process) to the child's
# interrupt handler, during long listings. Target: under 0.5 s.
#
# Usage, from the repository root after `make install`:
#   R_LIBS=build/lib Rscript bench/interrupt.R
# Unix only.
suppressPackageStartupMessages(library(kelto))
source(file.path("tests", "testthat", "helper-interrupt.R"))

# generate_gs_pairs_int() runs on R's thread and does not look for Ctrl-C;
# its matrix with Ctrl-C is gs_pairs(one_based = FALSE, order = "group").
# The sparse labels (4 x 10^7 items, 2 x 10^7 clusters of two) make the
# planning and the counting long, with few rows to write.
sparse <- paste(
  "set.seed(4); keys <- sample.int(1e9 - 1, 2e7); grouping <- sample(rep(keys, 2));",
  "compared <- seq_len(4e7); compared[sample(4e7, 2e7)] <- 0L"
)
listings <- list(
  gs_pairs = list(code = "gs_pairs(seq_len(25000), rep(1L, 25000))"),
  routine_order = list(code = "gs_pairs(seq_len(25000), rep(1L, 25000), one_based = FALSE, order = \"group\")"),
  chunked = list(code = "pairs_chunked(seq_len(70000), rep(1L, 70000), function(pairs, first_row) sum(pairs[, 1]), chunk_size = 5e7)"),
  planning = list(code = "gs_pairs(compared, grouping)", setup = sparse),
  counting = list(code = "pair_counts(compared, grouping)", setup = sparse)
)
results <- list()
for (name in names(listings)) {
  for (threads in c(1, get_threads())) {
    seconds <- vapply(c(0.05, 0.1, 0.15, 0.2, 0.25), function(wait) {
      interrupt_listing(listings[[name]]$code,
        threads = threads, wait = wait,
        setup = listings[[name]]$setup
      )$seconds
    }, 0)
    results[[length(results) + 1]] <- data.frame(
      listing = name, threads = threads, median_s = median(seconds, na.rm = TRUE),
      max_s = max(seconds, na.rm = TRUE),
      # Signals that came after the listing had finished.
      finished_first = sum(is.na(seconds))
    )
  }
}
print(do.call(rbind, results), digits = 3, row.names = FALSE)
