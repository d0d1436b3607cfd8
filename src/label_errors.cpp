#include "label_errors.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "allocation.h"
#include "interruption.h"
#include "label_cells.h"
#include "large_vector.h"
#include "pair_counts.h"
#include "parallel.h"
#include "prefetch.h"
#include "radix.h"

namespace kelto {

namespace {

// As R computes it from the counts, so that the digits agree past 2^53.
double pairs_in_doubles(std::int32_t items) {
  const double count = items;
  return count * (count - 1) / 2;
}

// The labels of one side in order of first appearance: each one's first
// position, items, parts and split pairs.
struct RankedLabels {
  LargeVector<std::int32_t> first;
  LargeVector<std::int32_t> items;
  LargeVector<std::int32_t> parts;
  LargeVector<double> split;

  explicit RankedLabels(std::size_t labels = 0)
      : first(labels), items(labels), parts(labels), split(labels) {}
};

// Writes the labels to the columns that `columns_for` gives, largest split
// first; a stable sort keeps ties in order of first appearance.
void write_by_split(const RankedLabels& ranked, LabelSpan side, std::size_t threads,
                    const ErrorColumnsFor& columns_for) {
  const std::size_t labels = ranked.first.size();
  struct Range {
    std::uint64_t min = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t max = 0;
  };
  LargeVector<std::uint64_t> order(labels);
  // Splits are whole numbers below 2^63, so as integers they keep their order.
  const std::vector<Range> ranges =
      on_each_share(threads, Stretches(labels, threads), [&](std::size_t begin, std::size_t end) {
        Range range;
        for (std::size_t r = begin; r < end; ++r) {
          order[r] = r;
          const auto key = static_cast<std::uint64_t>(ranked.split[r]);
          range.min = std::min(range.min, key);
          range.max = std::max(range.max, key);
        }
        return range;
      });
  Range all;
  for (const Range& range : ranges) {
    all.min = std::min(all.min, range.min);
    all.max = std::max(all.max, range.max);
  }
  if (labels > 1) {
    LargeVector<std::uint64_t> scratch;
    const std::uint64_t largest = all.max;
    radix_sort_by(order, scratch, bit_width(all.max - all.min), threads, [&](std::uint64_t r) {
      return largest - static_cast<std::uint64_t>(ranked.split[r]);
    });
  }
  const ErrorColumns columns = columns_for(labels);
  for_each_share(threads, labels, [&](std::size_t begin, std::size_t end) {
    for (std::size_t row = begin; row < end; ++row) {
      const auto r = static_cast<std::size_t>(order[row]);
      columns.first[row] = ranked.first[r];
      columns.items[row] = ranked.items[r];
      columns.pairs[row] = pairs_in_doubles(ranked.items[r]);
      columns.split[row] = ranked.split[r];
      columns.parts[row] = ranked.parts[r];
      if (columns.label != nullptr) {
        columns.label[row] = side.data[static_cast<std::size_t>(ranked.first[r])];
      }
    }
  });
}

// Per offset of a label, two words: its items and parts, and the pairs of
// its items that the other side keeps together.
class CountTable {
 public:
  // Takes the memory of `storage`, whatever it holds.
  void take(LargeVector<std::uint64_t>&& storage, std::size_t offsets) {
    if (storage.capacity() >= 2 * offsets) {
      words_ = std::move(storage);
    } else {
      LargeVector<std::uint64_t>().swap(storage);  // given back before the table is made
    }
    words_.resize(2 * offsets);
  }
  void set(std::size_t offset, std::uint32_t items, std::uint32_t parts, std::uint64_t together) {
    words_[2 * offset] = pack_word(items, parts);
    words_[2 * offset + 1] = together;
  }
  void clear(std::size_t begin, std::size_t end) {
    std::fill(words_.begin() + static_cast<std::ptrdiff_t>(2 * begin),
              words_.begin() + static_cast<std::ptrdiff_t>(2 * end), 0);
  }
  // Adds a cell of `items` items: one part more.
  void add_cell(std::size_t offset, std::uint32_t items) {
    words_[2 * offset] += pack_word(items, 1);
    words_[2 * offset + 1] += pairs_among(items);
  }
  // Gives the table's memory back, once its counts are gathered.
  void release() { LargeVector<std::uint64_t>().swap(words_); }
  // The two words of an offset share a cache line.
  void prefetch(std::size_t offset) const { kelto::prefetch(&words_[2 * offset]); }
  std::int32_t items(std::size_t offset) const {
    return static_cast<std::int32_t>(high_half(words_[2 * offset]));
  }
  std::int32_t parts(std::size_t offset) const {
    return static_cast<std::int32_t>(low_half(words_[2 * offset]));
  }
  double split(std::size_t offset) const {
    return pairs_in_doubles(items(offset)) - static_cast<double>(words_[2 * offset + 1]);
  }

 private:
  LargeVector<std::uint64_t> words_;
};

// One side's labels by their offset from the smallest: their counts, and
// once found, the first position of each in order of first appearance.
struct OffsetTables {
  LabelSpan labels;
  LabelRange range;
  std::size_t offsets;
  LargeVector<std::int32_t> first;
  CountTable counts;

  OffsetTables(LabelSpan side, LabelRange side_range)
      : labels(side),
        range(side_range),
        offsets(static_cast<std::size_t>(range.max - range.min) + 1) {}

  std::uint32_t offset(std::size_t i) const { return ordered_bits(labels.data[i]) - range.min; }
  unsigned bits() const { return bit_width(range.max - range.min); }
};

// One word per item, its offset of a above the `bits_b` bits of its offset
// of b, as count_pairs() makes them.
void fill_words(const OffsetTables& a, const OffsetTables& b, LargeVector<std::uint64_t>& words,
                std::size_t threads) {
  const unsigned bits_b = b.bits();
  for_each_share(threads, a.labels.size, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      words[i] = static_cast<std::uint64_t>(a.offset(i)) << bits_b | b.offset(i);
    }
  });
}

// Bounds of stretches of the sorted words that each begin with a label of
// a, so that every label's words lie in one stretch.
std::vector<std::size_t> label_aligned_bounds(const LargeVector<std::uint64_t>& words,
                                              unsigned bits_b, std::size_t threads) {
  const Stretches stretches(words.size(), threads);
  std::vector<std::size_t> bounds(stretches.count() + 1, words.size());
  for (std::size_t s = 0; s < stretches.count(); ++s) {
    const std::size_t begin = stretches.begin(s);
    if (begin == 0) {
      bounds[s] = 0;
      continue;
    }
    const std::uint64_t label = words[begin - 1] >> bits_b;
    bounds[s] = static_cast<std::size_t>(
        std::upper_bound(words.begin() + static_cast<std::ptrdiff_t>(begin), words.end(), label,
                         [bits_b](std::uint64_t value, std::uint64_t word) {
                           return value < (word >> bits_b);
                         }) -
        words.begin());
  }
  return bounds;
}

// The cells of each stretch of words, as (offset of b, items), written from
// the stretch's first word on in `cells`: a stretch has no more cells than
// words.
struct StretchCells {
  std::vector<std::size_t> bounds;
  std::vector<std::size_t> counts;
};

// Words sorted by (offset of a, offset of b): the counts of each label of a
// and the cells of each stretch.
StretchCells add_up_labels_of_a(const LargeVector<std::uint64_t>& words, unsigned bits_b,
                                OffsetTables& a, LargeVector<std::uint64_t>& cells,
                                std::size_t threads) {
  StretchCells stretch_cells{label_aligned_bounds(words, bits_b, threads), {}};
  const std::vector<std::size_t>& bounds = stretch_cells.bounds;
  const std::size_t stretches = bounds.size() - 1;
  stretch_cells.counts.assign(stretches, 0);
  const std::uint64_t b_mask = (std::uint64_t{1} << bits_b) - 1;
  run_tasks(threads, stretches, [&](std::size_t s) {
    std::size_t cell = bounds[s];
    std::size_t k = bounds[s];
    const std::size_t end = bounds[s + 1];
    while (k < end) {
      const std::uint64_t offset_a = words[k] >> bits_b;
      const std::size_t label_begin = k;
      std::uint32_t parts = 0;
      std::uint64_t together = 0;
      while (k < end && words[k] >> bits_b == offset_a) {
        const std::uint64_t word = words[k];
        const std::size_t cell_begin = k;
        while (k < end && words[k] == word) ++k;
        const auto cell_items = static_cast<std::uint32_t>(k - cell_begin);
        cells[cell++] = pack_word(static_cast<std::uint32_t>(word & b_mask), cell_items);
        together += pairs_among(cell_items);
        ++parts;
      }
      a.counts.set(offset_a, static_cast<std::uint32_t>(k - label_begin), parts, together);
    }
    stretch_cells.counts[s] = cell - bounds[s];
  });
  return stretch_cells;
}

// add_up_labels_of_b() deals the cells into at most 2^11 slices of the
// table of b, as a pass of the radix sort deals: for 3 x 10^6 labels, a
// slice of 2,048 offsets, 32 KB, stays in cache while a task adds it up.
constexpr unsigned kMaxSliceBits = 11;

// The counts of each label of b from the cells of the stretches. A sort of
// the cells by their label of b would take two passes of a radix sort and
// another to find where each label begins; the sums need less: the cells are
// dealt by the high bits of their offset of b into slices, in `dealt`, and
// each task adds up the cells of its slices into the table of b, which no
// other task writes. The memory of `cells` goes to the table.
void add_up_labels_of_b(LargeVector<std::uint64_t>& cells, const StretchCells& stretches,
                        OffsetTables& b, LargeVector<std::uint64_t>& dealt, std::size_t threads) {
  const std::size_t count = stretches.counts.size();
  const unsigned shift = b.bits() - std::min(b.bits(), kMaxSliceBits);
  const std::size_t slices = ((b.offsets - 1) >> shift) + 1;
  const auto slice_of = [shift](std::uint64_t cell) {
    return static_cast<std::size_t>(high_half(cell) >> shift);
  };
  // Per stretch, how many of its cells fall in each slice; then where the
  // stretch deals its first cell of each.
  std::vector<std::size_t> next(count * slices, 0);
  run_tasks(threads, count, [&](std::size_t s) {
    std::size_t* const counts = &next[s * slices];
    const std::size_t begin = stretches.bounds[s];
    for (std::size_t c = begin; c < begin + stretches.counts[s]; ++c) ++counts[slice_of(cells[c])];
  });
  std::vector<std::size_t> slice_begins(slices + 1, 0);
  std::size_t at = 0;
  for (std::size_t slice = 0; slice < slices; ++slice) {
    slice_begins[slice] = at;
    for (std::size_t s = 0; s < count; ++s) at += std::exchange(next[s * slices + slice], at);
  }
  slice_begins[slices] = at;
  dealt.resize(at);
  run_tasks(threads, count, [&](std::size_t s) {
    std::size_t* const cursor = &next[s * slices];
    const std::size_t begin = stretches.bounds[s];
    for (std::size_t c = begin; c < begin + stretches.counts[s]; ++c) {
      dealt[cursor[slice_of(cells[c])]++] = cells[c];
    }
  });
  // Freed first, so that the table of b takes the block of the cells cut to
  // its size, and the rest of the block goes back to the system.
  LargeVector<std::uint64_t>().swap(cells);
  b.counts.take(LargeVector<std::uint64_t>(), b.offsets);
  run_tasks(threads, slices, [&](std::size_t slice) {
    const std::size_t first_offset = slice << shift;
    b.counts.clear(first_offset, std::min(b.offsets, (slice + 1) << shift));
    for (std::size_t c = slice_begins[slice]; c < slice_begins[slice + 1]; ++c) {
      b.counts.add_cell(high_half(dealt[c]), low_half(dealt[c]));
    }
  });
}

// A bit per offset of a side: the labels seen so far.
using SeenLabels = std::vector<std::uint64_t>;

// Lists, from `listed` on, the positions of [begin, end) where a label is
// seen for the first time, noting it in `seen`. Returns how many. Each
// position is written and the count stepped by whether it is new, without
// a branch to mispredict: about a third of the items are new.
std::size_t list_first_sightings(const OffsetTables& side, std::size_t begin, std::size_t end,
                                 SeenLabels& seen, std::int32_t* listed) {
  std::size_t count = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const std::uint32_t offset = side.offset(i);
    std::uint64_t& word = seen[offset / 64];
    const std::uint64_t bit = std::uint64_t{1} << (offset % 64);
    listed[count] = static_cast<std::int32_t>(i);
    count += (word & bit) == 0;
    word |= bit;
  }
  return count;
}

// The first positions of the labels of `side`, in order, in `side.first`.
// Each stretch of the items lists where it first sees each label, in its own
// part of `listed` (an element per item), keeping a bit per label that stays
// in cache where a table of positions would not; a label's first position
// is the one that the first stretch to see it lists. Returns the number of
// labels.
std::size_t order_first_positions(OffsetTables& side, std::int32_t* listed, std::size_t threads) {
  const Stretches stretches(side.labels.size, threads);
  const std::size_t count = stretches.count();
  const std::size_t seen_words = (side.offsets + 63) / 64;
  std::vector<SeenLabels> seen(count);
  std::vector<std::size_t> kept(count + 1, 0);
  run_tasks(threads, count, [&](std::size_t s) {
    seen[s].assign(seen_words, 0);
    kept[s + 1] = list_first_sightings(side, stretches.begin(s), stretches.end(s), seen[s],
                                       listed + stretches.begin(s));
  });
  // Each stretch's bits become those of the labels seen up to its end, so
  // that a stretch keeps the sightings that the one before it had not seen.
  for_each_share(threads, seen_words, [&](std::size_t begin, std::size_t end) {
    for (std::size_t s = 1; s < count; ++s) {
      for (std::size_t w = begin; w < end; ++w) seen[s][w] |= seen[s - 1][w];
    }
  });
  run_tasks(threads, count, [&](std::size_t s) {
    if (s == 0) return;
    const SeenLabels& before = seen[s - 1];
    std::int32_t* const own = listed + stretches.begin(s);
    std::size_t new_labels = 0;
    for (std::size_t k = 0; k < kept[s + 1]; ++k) {
      const std::int32_t position = own[k];
      const std::uint32_t offset = side.offset(static_cast<std::size_t>(position));
      own[new_labels] = position;
      new_labels += (before[offset / 64] >> (offset % 64) & 1) == 0;
    }
    kept[s + 1] = new_labels;
  });
  for (std::size_t s = 0; s < count; ++s) kept[s + 1] += kept[s];
  side.first.resize(kept[count]);
  run_tasks(threads, count, [&](std::size_t s) {
    const std::int32_t* const own = listed + stretches.begin(s);
    std::copy(own, own + (kept[s + 1] - kept[s]),
              side.first.begin() + static_cast<std::ptrdiff_t>(kept[s]));
  });
  return kept[count];
}

// Splits spanning fewer values than this are sorted by counting them.
constexpr std::uint64_t kMaxSplitBuckets = 4096;

// The labels of one side in order of first appearance, two words each: items
// and parts, and the split as a whole number. Read from the tables by offset
// in one pass, so that the passes after it read in order.
void gather_in_order(const OffsetTables& side, std::size_t labels, std::size_t threads,
                     LargeVector<std::uint64_t>& gathered) {
  gathered.resize(2 * labels);
  const auto offset_of = [&](std::size_t r) {
    return side.offset(static_cast<std::size_t>(side.first[r]));
  };
  for_each_share(threads, labels, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r) {
      if (r + kPrefetchDistance < end) side.counts.prefetch(offset_of(r + kPrefetchDistance));
      const std::uint32_t offset = offset_of(r);
      gathered[2 * r] = pack_word(static_cast<std::uint32_t>(side.counts.items(offset)),
                                  static_cast<std::uint32_t>(side.counts.parts(offset)));
      // Splits are whole numbers below 2^63: exact as integers, and in order.
      gathered[2 * r + 1] = static_cast<std::uint64_t>(side.counts.split(offset));
    }
  });
}

// Words that write_rows() needs for either side: one position per item for
// the first sightings, then two words per label, of which there are no more
// than offsets or items.
std::size_t rows_scratch_words(const OffsetTables& a, const OffsetTables& b) {
  const std::size_t items = a.labels.size;
  const std::size_t labels = std::min(std::max(a.offsets, b.offsets), items);
  return std::max((items + 1) / 2, 2 * labels);
}

// The rows of one side, largest split first and ties in order of first
// appearance. When the splits span few values, a stable counting sort reads
// the labels in order of first appearance and writes each row where it goes;
// otherwise they go through write_by_split(). `scratch` serves as working
// memory.
void write_rows(OffsetTables& side, LargeVector<std::uint64_t>& scratch, std::size_t threads,
                const ErrorColumnsFor& columns_for) {
  scratch.resize(std::max(scratch.size(), (side.labels.size + 1) / 2));
  const std::size_t labels =
      order_first_positions(side, reinterpret_cast<std::int32_t*>(scratch.data()), threads);
  LargeVector<std::uint64_t>& gathered = scratch;
  gather_in_order(side, labels, threads, gathered);
  // Freed before the rows' columns are asked for, which it would otherwise
  // stand beside at the peak.
  side.counts.release();
  const LargeVector<std::int32_t>& first = side.first;
  const auto items_of = [&](std::size_t r) {
    return static_cast<std::int32_t>(high_half(gathered[2 * r]));
  };
  const auto parts_of = [&](std::size_t r) {
    return static_cast<std::int32_t>(low_half(gathered[2 * r]));
  };
  const Stretches stretches(labels, threads);
  struct Range {
    std::uint64_t min = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t max = 0;
  };
  Range all;
  for (const Range& range :
       on_each_share(threads, stretches, [&](std::size_t begin, std::size_t end) {
         Range range;
         for (std::size_t r = begin; r < end; ++r) {
           range.min = std::min(range.min, gathered[2 * r + 1]);
           range.max = std::max(range.max, gathered[2 * r + 1]);
         }
         return range;
       })) {
    all.min = std::min(all.min, range.min);
    all.max = std::max(all.max, range.max);
  }
  if (labels == 0 || all.max - all.min >= kMaxSplitBuckets) {
    RankedLabels ranked(labels);
    for_each_share(threads, stretches, [&](std::size_t begin, std::size_t end) {
      for (std::size_t r = begin; r < end; ++r) {
        ranked.first[r] = first[r];
        ranked.items[r] = items_of(r);
        ranked.parts[r] = parts_of(r);
        ranked.split[r] = static_cast<double>(gathered[2 * r + 1]);
      }
    });
    write_by_split(ranked, side.labels, threads, columns_for);
    return;
  }
  const std::size_t buckets = static_cast<std::size_t>(all.max - all.min) + 1;
  const std::uint64_t largest = all.max;
  const auto bucket_of = [&](std::size_t r) {
    return static_cast<std::size_t>(largest - gathered[2 * r + 1]);
  };
  // Per stretch, how many of its labels fall in each bucket; then where the
  // stretch writes its first row of each.
  std::vector<std::size_t> next(stretches.count() * buckets, 0);
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    std::size_t* const counts = &next[s * buckets];
    for (std::size_t r = stretches.begin(s), end = stretches.end(s); r < end; ++r)
      ++counts[bucket_of(r)];
  });
  std::size_t row = 0;
  for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
    for (std::size_t s = 0; s < stretches.count(); ++s) {
      row += std::exchange(next[s * buckets + bucket], row);
    }
  }
  const ErrorColumns columns = columns_for(labels);
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    std::size_t* const cursor = &next[s * buckets];
    for (std::size_t r = stretches.begin(s), end = stretches.end(s); r < end; ++r) {
      const std::size_t at = cursor[bucket_of(r)]++;
      const std::int32_t items = items_of(r);
      columns.first[at] = first[r];
      columns.items[at] = items;
      columns.pairs[at] = pairs_in_doubles(items);
      columns.split[at] = static_cast<double>(gathered[2 * r + 1]);
      columns.parts[at] = parts_of(r);
      if (columns.label != nullptr) {
        columns.label[at] = side.labels.data[static_cast<std::size_t>(first[r])];
      }
    }
  });
}

// Labels whose offsets span no more than about two values per item get
// tables by offset; others go through the cells, which number them by
// sorting.
std::uint64_t offsets_of(const LabelRange& range) {
  return std::uint64_t{range.max} - range.min + 1;
}

// Offsets, and the slices of them that threads own, are 32-bit numbers.
bool offsets_are_dense(const LabelRange& range, std::size_t items) {
  return offsets_of(range) <=
         std::min<std::uint64_t>(2 * static_cast<std::uint64_t>(items) + 65536, kMaxItems);
}

// From the totals of label_cells(), already in order of first appearance.
RankedLabels ranked_from_totals(LabelTotals& totals, std::size_t threads) {
  RankedLabels ranked;
  ranked.first = std::move(totals.first);
  ranked.items = std::move(totals.items);
  ranked.parts = std::move(totals.parts);
  ranked.split.resize(ranked.first.size());
  for_each_share(threads, ranked.split.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t g = begin; g < end; ++g) {
      ranked.split[g] = pairs_in_doubles(ranked.items[g]) - static_cast<double>(totals.together[g]);
    }
  });
  return ranked;
}

void label_errors_of_cells(LabelSpan labels_a, LabelSpan labels_b, std::size_t threads,
                           const ErrorColumnsFor& columns_a, const ErrorColumnsFor& columns_b) {
  LabelCells cells = label_cells(labels_a, labels_b, threads);
  LargeVector<std::int32_t>().swap(cells.a);
  LargeVector<std::int32_t>().swap(cells.b);
  LargeVector<std::int32_t>().swap(cells.items);
  write_by_split(ranked_from_totals(cells.totals_a, threads), labels_a, threads, columns_a);
  write_by_split(ranked_from_totals(cells.totals_b, threads), labels_b, threads, columns_b);
}

}  // namespace

void label_errors(LabelSpan labels_a, LabelSpan labels_b, std::size_t threads,
                  const ErrorColumnsFor& columns_a, const ErrorColumnsFor& columns_b) {
  require_equal_lengths(labels_a, labels_b);
  const std::size_t items = labels_a.size;
  if (items == 0) {
    columns_a(0);
    columns_b(0);
    return;
  }
  const LabelRange range_a = label_range(labels_a, threads);
  const LabelRange range_b = label_range(labels_b, threads);
  if (!offsets_are_dense(range_a, items) || !offsets_are_dense(range_b, items)) {
    label_errors_of_cells(labels_a, labels_b, threads, columns_a, columns_b);
    return;
  }
  // At the peak: the words and their sort's scratch (then the cells), counts
  // per offset of either side and a first position per label, of which there
  // are no more than offsets.
  const std::uint64_t peak =
      std::uint64_t{items} * 16 + (offsets_of(range_a) + offsets_of(range_b)) * 20;
  with_memory_for(peak, "the label errors", items, [&] {
    OffsetTables a(labels_a, range_a);
    OffsetTables b(labels_b, range_b);
    // Sorted by the label of b, then on, stably, by the label of a, as in
    // count_pairs(): the items of each label of a, and within it of each
    // cell, stand together.
    const unsigned bits_b = b.bits();
    LargeVector<std::uint64_t> words(items);
    fill_words(a, b, words, threads);
    LargeVector<std::uint64_t> scratch;
    radix_sort(words, scratch, 0, bits_b, threads);
    radix_sort(words, scratch, bits_b, a.bits(), threads);
    poll_interrupt();
    // No more memory than the sort's: its scratch, free now, takes the cells
    // and then the counts of b; the words, once read, the cells dealt by
    // their label of b and then the rows.
    a.counts.take(LargeVector<std::uint64_t>(), a.offsets);
    const StretchCells stretch_cells = add_up_labels_of_a(words, bits_b, a, scratch, threads);
    add_up_labels_of_b(scratch, stretch_cells, b, words, threads);
    poll_interrupt();
    // The rows need less than the words: the block of the words, cut to
    // size, serves them, and the rest goes back to the system.
    LargeVector<std::uint64_t>().swap(words);
    LargeVector<std::uint64_t> rows_scratch(rows_scratch_words(a, b));
    write_rows(a, rows_scratch, threads, columns_a);
    a = OffsetTables(labels_a, range_a);  // its first positions' memory serves those of b
    write_rows(b, rows_scratch, threads, columns_b);
  });
}

}  // namespace kelto
