// Working arrays of the core that are larger than the caches and are read
// or written at many places at once.
#ifndef KELTO_HUGE_PAGES_H
#define KELTO_HUGE_PAGES_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kelto {

// Asks the kernel to back [data, data + bytes) with transparent huge pages;
// only advice, and nothing where the system has no such pages.
void advise_huge_pages(void* data, std::size_t bytes);

// An allocator whose large blocks start on a huge-page boundary and are
// advised to use huge pages: a pass that scatters over thousands of places
// then misses the TLB far less, and a fresh array costs far fewer page faults.
// Sized construction leaves elements default-initialised, so a fresh array
// of numbers holds no set values: its pages are first touched, and zeroed
// by the kernel, by the passes that write it, on their threads, rather than
// by one serial fill of zeros ahead of them.
template <typename T>
struct HugePageAllocator {
  using value_type = T;
  static constexpr std::size_t kAlignment = std::size_t{1} << 21;
  static constexpr std::size_t kLargeBytes = 4 * kAlignment;

  HugePageAllocator() = default;
  template <typename U>
  HugePageAllocator(const HugePageAllocator<U>&) {}

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kLargeBytes) return static_cast<T*>(::operator new(bytes));
    void* data = ::operator new(bytes, std::align_val_t{kAlignment});
    advise_huge_pages(data, bytes);
    return static_cast<T*>(data);
  }
  template <typename U>
  void construct(U* element) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(element)) U;
  }
  template <typename U, typename... Args>
  void construct(U* element, Args&&... args) {
    ::new (static_cast<void*>(element)) U(std::forward<Args>(args)...);
  }
  void deallocate(T* data, std::size_t count) {
    if (count * sizeof(T) < kLargeBytes) {
      ::operator delete(data);
    } else {
      ::operator delete(data, std::align_val_t{kAlignment});
    }
  }
};

template <typename T, typename U>
bool operator==(const HugePageAllocator<T>&, const HugePageAllocator<U>&) { return true; }
template <typename T, typename U>
bool operator!=(const HugePageAllocator<T>&, const HugePageAllocator<U>&) { return false; }

template <typename T>
using LargeVector = std::vector<T, HugePageAllocator<T>>;

}  // namespace kelto

#endif
