// Memory "used by other work", for bench/first_call.R: takes `gigabytes`,
// touches every page, then gives back every other 4 kB page, so that free
// memory is in small holes and a huge page needs compaction. Holds the rest
// until `ready_file` is removed.
#include <Rcpp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <fstream>

// [[Rcpp::export]]
void hold_fragmented(double gigabytes, std::string ready_file) {
  const std::size_t page = 4096;
  const auto bytes = static_cast<std::size_t>(gigabytes * 1e9) / page * page;
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) Rcpp::stop("mmap failed");
  madvise(memory, bytes, MADV_NOHUGEPAGE);
  char* data = static_cast<char*>(memory);
  for (std::size_t k = 0; k < bytes; k += page) data[k] = 1;
  for (std::size_t k = 0; k < bytes; k += 2 * page) madvise(data + k, page, MADV_DONTNEED);
  std::ofstream(ready_file) << "ready\n";
  while (access(ready_file.c_str(), F_OK) == 0) usleep(100000);
  munmap(memory, bytes);
}
