/*
 * Hands the range to madvise(), or does nothing where MADV_HUGEPAGE is undefined.
 */
#include "huge_pages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kelto {

// `data` must be page-aligned, or madvise() fails and the error is dropped.
void advise_huge_pages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  (void)madvise(data, bytes, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace kelto
