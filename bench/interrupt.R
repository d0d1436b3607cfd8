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
listings <- c(
  gs_pairs = "gs_pairs(seq_len(25000), rep(1L, 25000))",
  routine_order = "gs_pairs(seq_len(25000), rep(1L, 25000), one_based = FALSE, order = \"group\")",
  chunked = "pairs_chunked(seq_len(70000), rep(1L, 70000), function(pairs, first_row) sum(pairs[, 1]), chunk_size = 5e7)"
)
results <- list()
for (name in names(listings)) {
  for (threads in c(1, get_threads())) {
    seconds <- vapply(c(0.05, 0.1, 0.15, 0.2, 0.25), function(wait) {
      interrupt_listing(listings[[name]], threads = threads, wait = wait)$seconds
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
