#include "label_index.h"

#include <algorithm>

#include "prefetch.h"

namespace kelto {

namespace {

constexpr std::int32_t kNoId = -1;

// Direct indexing is used while the table stays within a few words per item.
bool fits_direct_table(std::int64_t range, std::size_t items) {
  return range <= static_cast<std::int64_t>(std::max<std::size_t>(2 * items, 1024));
}

struct Slot {
  std::int32_t key;
  std::int32_t id;
};

// Linear probing over a power-of-two table kept at most half full.
class OpenTable {
 public:
  OpenTable() : slots_(kInitialSlots, Slot{0, kNoId}), shift_(64 - kInitialBits) {}

  // Starts loading the slot where the search for `key` begins.
  void prefetch(std::int32_t key) const { kelto::prefetch(&slots_[home(key)]); }

  // Id of `key`, inserting `next_id` when the key is new.
  std::int32_t find_or_insert(std::int32_t key, std::int32_t next_id) {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = home(key);; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.id == kNoId) {
        slot = Slot{key, next_id};
        if (++used_ * 2 > slots_.size()) grow();
        return next_id;
      }
      if (slot.key == key) return slot.id;
    }
  }

 private:
  static constexpr unsigned kInitialBits = 10;
  static constexpr std::size_t kInitialSlots = std::size_t{1} << kInitialBits;

  std::size_t home(std::int32_t key) const {
    // A multiplication alone keeps the structure of some key sets (a
    // lattice of Fibonacci numbers lands in a few slots); two rounds of
    // xor-shift and multiplication let every key bit reach every slot bit.
    std::uint64_t bits = static_cast<std::uint32_t>(key);
    bits = (bits ^ (bits >> 16)) * 0x9E3779B97F4A7C15ull;
    bits = (bits ^ (bits >> 29)) * 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>((bits ^ (bits >> 32)) >> shift_);
  }

  void grow() {
    std::vector<Slot> old(2 * slots_.size(), Slot{0, kNoId});
    old.swap(slots_);
    --shift_;
    std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.id == kNoId) continue;
      std::size_t i = home(slot.key);
      while (slots_[i].id != kNoId) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  unsigned shift_;
  std::size_t used_ = 0;
};

}  // namespace

LabelIndex::LabelIndex(LabelSpan labels) : ids_(labels.size) {
  if (labels.size == 0) return;
  const auto bounds = std::minmax_element(labels.data, labels.data + labels.size);
  const std::int64_t min_label = *bounds.first;
  const std::int64_t max_label = *bounds.second;
  if (fits_direct_table(max_label - min_label + 1, labels.size)) {
    index_directly(labels, min_label, max_label);
  } else {
    index_by_hashing(labels);
  }
}

void LabelIndex::index_directly(LabelSpan labels, std::int64_t min_label, std::int64_t max_label) {
  std::vector<std::int32_t> id_of(static_cast<std::size_t>(max_label - min_label + 1), kNoId);
  for (std::size_t i = 0; i < labels.size; ++i) {
    std::int32_t& id = id_of[static_cast<std::size_t>(labels.data[i] - min_label)];
    if (id == kNoId) {
      id = static_cast<std::int32_t>(keys_.size());
      keys_.push_back(labels.data[i]);
    }
    ids_[i] = id;
  }
}

void LabelIndex::index_by_hashing(LabelSpan labels) {
  OpenTable table;
  // Looking ahead keeps several cache misses in flight: whether a label is
  // new is unpredictable, and a mispredicted branch would otherwise wait for
  // each miss in turn.
  for (std::size_t i = 0; i < labels.size; ++i) {
    if (i + kPrefetchDistance < labels.size) table.prefetch(labels.data[i + kPrefetchDistance]);
    const auto next_id = static_cast<std::int32_t>(keys_.size());
    const std::int32_t id = table.find_or_insert(labels.data[i], next_id);
    if (id == next_id) keys_.push_back(labels.data[i]);
    ids_[i] = id;
  }
}

}  // namespace kelto
