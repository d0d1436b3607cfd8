#include "label_span.h"

#include <stdexcept>
#include <string>

namespace kelto {

void check_item_count(LabelSpan labels, const char* what) {
  if (labels.size > kMaxItems) {
    throw std::length_error(std::string(what) + " has " + std::to_string(labels.size) +
                            " elements; at most " + std::to_string(kMaxItems) +
                            " are supported");
  }
}

}  // namespace kelto
