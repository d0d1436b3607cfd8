# One chunked listing of more than 2^31 rows; prints its rows, seconds, the
# peak resident memory it added and the bytes of one chunk. Linux only.
# Usage: Rscript bench/chunked.R [ITEMS] [CHUNK_SIZE]
args <- as.numeric(commandArgs(trailingOnly = TRUE))
items <- if (length(args) >= 1) args[[1]] else 70000
chunk_size <- if (length(args) >= 2) args[[2]] else 1e7
suppressPackageStartupMessages(library(kelto))

status_kib <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line))
}

grouping <- rep(1L, items)
compared <- seq_len(items)
invisible(gc(full = TRUE))
writeLines("5", "/proc/self/clear_refs")
before <- status_kib("VmRSS")
checksum <- 0
seconds <- system.time(
  listed <- pairs_chunked(compared, grouping, function(pairs, first_row) {
    checksum <<- checksum + pairs[nrow(pairs), 2]
  }, chunk_size = chunk_size)
)[["elapsed"]]
peak <- (status_kib("VmHWM") - before) * 1024
cat(listed, seconds, peak, 8 * chunk_size, "\n")
