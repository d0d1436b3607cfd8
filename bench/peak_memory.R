# Peak resident memory that one call adds to an R process already holding
# its inputs. Usage: Rscript bench/peak_memory.R WORKLOAD CONTENDER
# Prints the peak in bytes. Linux only: it resets and reads /proc/self.
args <- commandArgs(trailingOnly = TRUE)
workload <- args[[1]]
contender <- args[[2]]
suppressPackageStartupMessages(library(kelto))
source(file.path("bench", "workloads.R"))
if (contender == "straightforward") Rcpp::sourceCpp(file.path("bench", "contenders.cpp"))

labels <- make_workload(workload)
run <- switch(contender,
  kelto = function() generate_sg_pairs_int(labels$grouping, labels$compared),
  straightforward = function() straightforward_pairs(labels$grouping, labels$compared)
)

status_kib <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line))
}

invisible(gc(full = TRUE))
writeLines("5", "/proc/self/clear_refs") # resets the peak to the current size
before <- status_kib("VmRSS")
result <- run()
peak <- status_kib("VmHWM")
cat(format((peak - before) * 1024, scientific = FALSE), "\n")
