# Calls that leave by R's own non-local exit, many times in one process:
# resident memory must stay where it was.
# Usage: Rscript tools/nonlocal-exits.R [CALLS]
args <- commandArgs(trailingOnly = TRUE)
calls <- if (length(args) >= 1) as.integer(args[[1]]) else 10000L
suppressPackageStartupMessages(library(kelto))

resident_bytes <- function() {
  line <- grep("^VmRSS:", readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) * 1024
}

grouping <- rep(1:20, each = 200)
shorter <- seq_len(3000)
too_large <- c(1, 3e10, rep(1, length(grouping) - 2))

ways <- list(
  "warning turned into an error" = function() {
    old <- options(warn = 2)
    on.exit(options(old))
    try(generate_sg_pairs_int(grouping, shorter), silent = TRUE)
  },
  "handler that leaves on the warning" = function() {
    tryCatch(generate_sg_pairs_int(grouping, shorter), warning = function(w) NULL)
  },
  "coercion warning turned into an error" = function() {
    old <- options(warn = 2)
    on.exit(options(old))
    try(generate_gs_pairs_int(too_large, grouping), silent = TRUE)
  }
)

# The result matrix cannot be allocated when R's vector heap is capped (run
# with R_MAX_VSIZE, as `make check-exits` does). Each failure costs R a full
# garbage collection, so this way runs a tenth of the calls.
if (nzchar(Sys.getenv("R_MAX_VSIZE"))) {
  one_group <- rep(1L, 30000)
  ways[["failed allocation of the result"]] <- function() {
    try(generate_sg_pairs_int(one_group, seq_along(one_group)), silent = TRUE)
  }
}

# The first round also fills R's and the allocator's caches; a leak shows as
# growth in every round.
rounds <- 3
calls_of <- vapply(names(ways), function(way) if (startsWith(way, "failed allocation")) calls %/% 10L else calls, 1L)
growth <- numeric()
for (way in names(ways)) {
  leave <- ways[[way]]
  outcome <- leave()
  stopifnot(inherits(outcome, "try-error") || is.null(outcome))
  changes <- numeric(rounds)
  for (round in seq_len(rounds)) {
    invisible(gc())
    before <- resident_bytes()
    for (i in seq_len(calls_of[[way]])) leave()
    invisible(gc())
    changes[[round]] <- (resident_bytes() - before) / 2^20
  }
  growth[[way]] <- changes[[rounds]]
  cat(sprintf("%s: %d rounds of %d calls, resident memory change per round: %s MiB\n",
    way, rounds, calls_of[[way]], paste(sprintf("%+.1f", changes), collapse = ", ")))
}
# A leak of 100 bytes per call shows as 1 MiB in a round of 10,000 calls.
limit <- pmax(1, 1e-4 * calls_of)
if (any(growth > limit)) stop("memory grew in the last round: ", paste(names(growth)[growth > limit], collapse = ", "))
