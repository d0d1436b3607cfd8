# Benchmark of both_pairs() against gs_pairs() on the same labels, and of
# labels_from_links() on random links, on 1 and 8 threads.
#
# Usage, from the repository root after `make install`:
#   R_LIBS=build/lib Rscript bench/agreeing.R
# Needs bench.
suppressPackageStartupMessages(library(kelto))

items <- 1e7
iterations <- 5
options(width = 200)

# Record ids of 3 x 10^6 entities; the system merges pairs of neighbouring
# entities, so that both listings have rows.
set.seed(1)
gold <- sample.int(3e6, items, replace = TRUE)
system <- (gold + 1L) %/% 2L
# As many random links as items, repeats and self-links among them.
links <- cbind(sample.int(items, items, replace = TRUE), sample.int(items, items, replace = TRUE))

cat(sprintf(
  "%s items: both_pairs() lists %s rows, gs_pairs(gold, system) %s\n",
  format(items, big.mark = ","), format(nrow(both_pairs(system, gold)), big.mark = ","),
  format(nrow(gs_pairs(gold, system)), big.mark = ",")
))
for (threads in c(1, 8)) {
  set_threads(threads)
  timings <- bench::mark(
    both_pairs = both_pairs(system, gold),
    gs_pairs = gs_pairs(gold, system),
    labels_from_links = labels_from_links(links, items),
    iterations = iterations, check = FALSE, filter_gc = FALSE
  )
  cat(sprintf("\n%d thread%s\n", threads, if (threads == 1) "" else "s"))
  print(timings[c("expression", "min", "median", "mem_alloc")])
}
