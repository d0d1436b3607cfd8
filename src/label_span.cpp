/*
 * Refuses inputs whose positions would overflow 32-bit integers, naming the vector, its size and
 * the limit in the exception.
 */
#include "label_span.h"

#include <stdexcept>
#include <string>

namespace kelto {

void check_item_count(std::size_t items, const char* what) {
  if (items > kMaxItems) {
    throw std::length_error(std::string(what) + " has " + std::to_string(items) +
                            " elements; at most " + std::to_string(kMaxItems) + " are supported");
  }
}

}  // namespace kelto
