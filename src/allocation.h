// Out-of-memory errors that say how much memory was wanted, and for what.
#ifndef KELTO_ALLOCATION_H
#define KELTO_ALLOCATION_H

#include <cstdint>
#include <new>
#include <string>
#include <utility>

namespace kelto {

// A std::bad_alloc whose message reads, for example, "cannot allocate
// 1.2 GB for the grouping of 30,000,000 labels".
class allocation_failure : public std::bad_alloc {
 public:
  allocation_failure(std::uint64_t bytes, const std::string& purpose);
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// "1.2 GB", "640 MB", "512 bytes": decimal units, as R reports sizes.
std::string format_bytes(std::uint64_t bytes);

// "30,000,000".
std::string format_count(std::uint64_t count);

// Runs `work`; a std::bad_alloc leaving it becomes an allocation_failure
// naming `bytes`, the memory the work needs at its peak, and `purpose`.
template <typename Work>
auto with_memory_for(std::uint64_t bytes, const char* purpose, std::uint64_t items, Work&& work)
    -> decltype(work()) {
  try {
    return std::forward<Work>(work)();
  } catch (const allocation_failure&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw allocation_failure(bytes,
                             std::string(purpose) + " of " + format_count(items) + " labels");
  }
}

}  // namespace kelto

#endif
