// Working arrays of the core that are larger than the caches.
#ifndef KELTO_LARGE_VECTOR_H
#define KELTO_LARGE_VECTOR_H

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "freed_blocks.h"

namespace kelto {

// An allocator whose sized construction leaves elements default-initialised,
// so a fresh array of numbers holds no set values: its pages are first
// touched, and zeroed by the kernel, by the passes that write it, on their
// threads, rather than by one serial fill of zeros ahead of them.
//
// Large blocks come from the pool of freed blocks (freed_blocks.h), whose
// mappings ask for pages of 2 MB where the system allows.
template <typename T>
struct DefaultInitAllocator {
  using value_type = T;

  DefaultInitAllocator() = default;
  template <typename U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) {}

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / 2 / sizeof(T)) throw std::bad_array_new_length();
    if (count * sizeof(T) < large_blocks::kKeptFrom) return std::allocator<T>().allocate(count);
    return static_cast<T*>(large_blocks::allocate(count * sizeof(T)));
  }
  void deallocate(T* data, std::size_t count) {
    if (count * sizeof(T) < large_blocks::kKeptFrom) {
      std::allocator<T>().deallocate(data, count);
    } else {
      large_blocks::deallocate(data);
    }
  }

  template <typename U>
  void construct(U* element) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(element)) U;
  }
  template <typename U, typename... Args>
  void construct(U* element, Args&&... args) {
    ::new (static_cast<void*>(element)) U(std::forward<Args>(args)...);
  }
};

template <typename T, typename U>
bool operator==(const DefaultInitAllocator<T>&, const DefaultInitAllocator<U>&) {
  return true;
}
template <typename T, typename U>
bool operator!=(const DefaultInitAllocator<T>&, const DefaultInitAllocator<U>&) {
  return false;
}

template <typename T>
using LargeVector = std::vector<T, DefaultInitAllocator<T>>;

}  // namespace kelto

#endif
