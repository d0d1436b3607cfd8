// Stable radix sorting of 64-bit words, the core's one way of bringing equal
// labels together: its cost per item stays the same whatever the values. And
// the groups of equal keys that a sort brings together, visited or handed
// back, split over threads.
#ifndef KELTO_RADIX_H
#define KELTO_RADIX_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "interruption.h"
#include "label_span.h"
#include "large_vector.h"
#include "parallel.h"

namespace kelto {

// Sorts `records` stably by the low `bits` bits of `key(record)`, in passes
// of at most 11 bits, so that every pass scatters into few enough places to
// stay in the caches and the TLB. Many records are first split by the most
// significant digit, and the records of each of its values then sorted
// least significant digit first, one value after another on each thread,
// in the cache of its core; fewer are sorted least significant digit
// first. A pass over all the records whose digit is the same in every one
// moves nothing. Before each such pass, and between the values sorted in
// cache, it polls for an interrupt. `scratch` ends up with as many records,
// in no particular order. Each pass is split into up to `threads` stretches
// of the records; the result is the same for any thread count.
template <typename Records, typename Key>
void radix_sort_by(Records& records, Records& scratch, unsigned bits, std::size_t threads, Key key);

// radix_sort_by() of records that each know their index before the sort,
// `index_of(record)`, and beside them in `carried`, at their new places, the
// 32-bit `value_at(index)` of each. A sort begun by the top digit moves the
// values with the records, reading them in order in its first pass: in the
// passes in cache a value then moves once. Any other sort looks them up
// afterwards: its records are few or fall in few buckets, and carrying the
// values through each of its passes costs more than the lookup.
template <typename Records, typename Key, typename IndexOf, typename ValueAt>
void radix_sort_carrying(Records& records, Records& scratch, LargeVector<std::int32_t>& carried,
                         unsigned bits, std::size_t threads, Key key, IndexOf index_of,
                         ValueAt value_at);

// A sort of two passes or more starts with the most significant digit when
// each of its values holds on average at least this many times as many
// records as a digit of the passes in cache has values: fewer, and the
// counts of those passes cost more than the pass through memory they save.
constexpr std::size_t kLeastRecordsPerCount = 2;

// radix_sort_by() on the `bits` bits of each word that start at bit `low`.
void radix_sort(LargeVector<std::uint64_t>& words, LargeVector<std::uint64_t>& scratch,
                unsigned low, unsigned bits, std::size_t threads);

// A key and a value in one word, the key in the high half: sorted by their
// high half, stably, the words of a key stand together with their values in
// the order they had.
inline std::uint64_t pack_word(std::uint32_t high, std::uint32_t low) {
  return static_cast<std::uint64_t>(high) << 32 | low;
}
inline std::uint32_t high_half(std::uint64_t word) {
  return static_cast<std::uint32_t>(word >> 32);
}
inline std::uint32_t low_half(std::uint64_t word) { return static_cast<std::uint32_t>(word); }

// Sorts `words` stably by their high half, whose set bits are all among its
// low `bits`.
void sort_by_high_half(LargeVector<std::uint64_t>& words, LargeVector<std::uint64_t>& scratch,
                       unsigned bits, std::size_t threads);

// sort_by_high_half(), then where each group of words of one high half
// begins, in order, and last the number of words.
LargeVector<std::int32_t> sort_into_groups(LargeVector<std::uint64_t>& words,
                                           LargeVector<std::uint64_t>& scratch, unsigned bits,
                                           std::size_t threads);

// Where each group of records of one key begins in `records` sorted by
// `key`, in order, and last the number of records; found on up to `threads`
// threads.
template <typename Records, typename Key>
LargeVector<std::int32_t> group_begins(const Records& records, Key key, std::size_t threads);

// For `records` sorted by `key`, calls `visit(group_begin, begin, end)` for
// each part [begin, end) of [from, to) whose records share a key, in order;
// the group of that key begins at `group_begin`, before `from` when the part
// carries on a group of the records before it. So the stretches of a thread
// split visit every record once and know the group it is in, without reading
// each other's records (but for a binary search back to the start of a group
// that comes in from the stretch before).
template <typename Records, typename Key, typename Visit>
void for_each_group_in(const Records& records, std::size_t from, std::size_t to, Key&& key,
                       Visit&& visit);

// for_each_group_in() over words grouped by their high half.
template <typename Visit>
void for_each_group_in(const LargeVector<std::uint64_t>& words, std::size_t from, std::size_t to,
                       Visit&& visit) {
  for_each_group_in(
      words, from, to, [](std::uint64_t word) { return high_half(word); }, visit);
}

// Bits needed to write `value`: 0 for 0.
unsigned bit_width(std::uint64_t value);

// Maps labels to unsigned numbers in the same order, so that an offset from
// the smallest one fits 32 bits.
inline std::uint32_t ordered_bits(std::int32_t label) {
  return static_cast<std::uint32_t>(label) ^ 0x80000000u;
}
// The label whose ordered_bits() these are.
inline std::int32_t label_of_ordered_bits(std::uint32_t bits) {
  return static_cast<std::int32_t>(bits ^ 0x80000000u);
}

// Smallest and largest label, as ordered_bits().
struct LabelRange {
  std::uint32_t min;
  std::uint32_t max;
};
LabelRange label_range(LabelSpan labels, std::size_t threads);

namespace radix_detail {

constexpr unsigned kMaxDigitBits = 11;

// Bits [shift_of(pass), shift_of(pass + 1)) of the keys are the digit of
// pass `pass` of `passes` over `bits` bits: digits of even widths.
inline unsigned shift_of(unsigned pass, unsigned passes, unsigned bits) {
  return bits * pass / passes;
}

// Moves the records of `from` stably by the digit of `key` at `shift` that
// has `buckets` values, in `stretches` on up to `threads` threads: record i
// goes to slot `slot` by `place(i, slot)`. Returns where each digit's slots
// begin, and last the number of records; or nothing, having placed nothing,
// when all the records share one digit.
template <typename Record, typename Key, typename Place>
std::vector<std::size_t> distribute_by(const Record* from, const Stretches& stretches,
                                       unsigned shift, std::size_t buckets, std::size_t threads,
                                       Key& key, Place&& place) {
  const std::size_t count = stretches.count();
  const std::uint64_t mask = buckets - 1;
  // Per stretch, how many of its records fall in each bucket; then where
  // the stretch writes its first record of each bucket.
  std::vector<std::size_t> next(count * buckets, 0);
  run_tasks(threads, count, [&](std::size_t s) {
    std::size_t* const counts = &next[s * buckets];
    for (std::size_t i = stretches.begin(s), end = stretches.end(s); i < end; ++i) {
      ++counts[(key(from[i]) >> shift) & mask];
    }
  });
  const std::size_t size = stretches.count() == 0 ? 0 : stretches.end(count - 1);
  std::vector<std::size_t> begins(buckets + 1);
  std::size_t offset = 0;
  for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
    begins[bucket] = offset;
    for (std::size_t s = 0; s < count; ++s) {
      const std::size_t in_stretch = next[s * buckets + bucket];
      next[s * buckets + bucket] = offset;
      offset += in_stretch;
    }
    if (offset - begins[bucket] == size) return {};
  }
  begins[buckets] = offset;
  run_tasks(threads, count, [&](std::size_t s) {
    std::size_t* const cursor = &next[s * buckets];
    for (std::size_t i = stretches.begin(s), end = stretches.end(s); i < end; ++i) {
      place(i, cursor[(key(from[i]) >> shift) & mask]++);
    }
  });
  return begins;
}

// distribute_by() into `to`.
template <typename Record, typename Key>
std::vector<std::size_t> distribute(const Record* from, Record* to, const Stretches& stretches,
                                    unsigned shift, std::size_t buckets, std::size_t threads,
                                    Key& key) {
  return distribute_by(from, stretches, shift, buckets, threads, key,
                       [&](std::size_t i, std::size_t slot) { to[slot] = from[i]; });
}

// Sorts `size` records of `from` stably by the low `bits` bits of their key,
// in `passes` passes on the calling thread, leaving them in `to`; `spare`
// holds as many. The three arrays take turns, so that the last pass writes
// `to`.
template <typename Record, typename Key>
void sort_in_cache(Record* from, Record* spare, Record* to, std::size_t size, unsigned bits,
                   unsigned passes, Key& key, std::vector<std::size_t>& counts) {
  for (unsigned pass = 0; pass < passes; ++pass) {
    const unsigned shift = shift_of(pass, passes, bits);
    const std::size_t buckets = std::size_t{1} << (shift_of(pass + 1, passes, bits) - shift);
    const std::uint64_t mask = buckets - 1;
    Record* const out = (passes - 1 - pass) % 2 == 0 ? to : spare;
    counts.assign(buckets, 0);
    for (std::size_t i = 0; i < size; ++i) ++counts[(key(from[i]) >> shift) & mask];
    std::size_t offset = 0;
    for (std::size_t& bucket : counts) offset += std::exchange(bucket, offset);
    for (std::size_t i = 0; i < size; ++i) out[counts[(key(from[i]) >> shift) & mask]++] = from[i];
    from = out;
  }
}

// How a sort of `size` records by `bits` bits runs: in `passes` passes, the
// top digit starting at bit `top`; most significant digit first or not.
struct SortShape {
  unsigned passes;
  unsigned top;
  bool top_digit_first;
};

inline SortShape sort_shape(std::size_t size, unsigned bits) {
  const unsigned passes = (bits + kMaxDigitBits - 1) / kMaxDigitBits;
  const unsigned top = shift_of(passes - 1, passes, bits);
  const unsigned low_bits = shift_of(1, passes, bits);
  return {passes, top, passes >= 2 && size >> (bits - top) >> low_bits >= kLeastRecordsPerCount};
}

// Calls `sort_bucket(begin, size, buffers)` for each bucket that `begins`
// bounds, the buckets split in shares over up to `threads` threads, each
// share with its own `Buffers`; between buckets it checks for an interrupt.
template <typename Buffers, typename SortBucket>
void sort_each_bucket(const std::vector<std::size_t>& begins, std::size_t threads,
                      SortBucket&& sort_bucket) {
  const std::size_t buckets = begins.size() - 1;
  const std::size_t shares = std::max<std::size_t>(1, std::min(threads, buckets));
  InterruptibleWork interruptible;
  interruptible.run_tasks(shares, shares, [&](std::size_t share) {
    Buffers buffers;
    for (std::size_t b = buckets * share / shares; b < buckets * (share + 1) / shares; ++b) {
      interruptible.check();
      sort_bucket(begins[b], begins[b + 1] - begins[b], buffers);
    }
  });
}

// What a thread keeps from one bucket to the next while it sorts them in
// its cache: the digit counts and the arrays the passes take turns on.
template <typename Record>
struct InCacheBuffers {
  std::vector<std::size_t> counts;
  LargeVector<Record> spare;
  LargeVector<std::uint64_t> indexed;
  LargeVector<std::uint64_t> indexed_spare;
  LargeVector<std::uint64_t> sorted;
};

// sort_in_cache() of the `size` records of `from`, each with its value in
// `from_values`, into `to` and `to_values`. Words of (digits, index) are
// sorted in their stead, so a value moves once, read from where the cache
// holds it.
template <typename Record, typename Key>
void sort_in_cache_carrying(const Record* from, const std::int32_t* from_values, Record* to,
                            std::int32_t* to_values, std::size_t size, unsigned bits,
                            unsigned passes, Key& key, InCacheBuffers<Record>& buffers) {
  buffers.indexed.resize(size);
  buffers.sorted.resize(size);
  if (passes > 1) buffers.indexed_spare.resize(size);
  const std::uint64_t digits = (std::uint64_t{1} << bits) - 1;
  for (std::size_t s = 0; s < size; ++s) {
    buffers.indexed[s] =
        pack_word(static_cast<std::uint32_t>(key(from[s]) & digits), static_cast<std::uint32_t>(s));
  }
  auto high = [](std::uint64_t word) { return high_half(word); };
  sort_in_cache(buffers.indexed.data(), buffers.indexed_spare.data(), buffers.sorted.data(), size,
                bits, passes, high, buffers.counts);
  for (std::size_t k = 0; k < size; ++k) {
    const std::size_t s = low_half(buffers.sorted[k]);
    to[k] = from[s];
    to_values[k] = from_values[s];
  }
}

}  // namespace radix_detail

template <typename Records, typename Key>
void radix_sort_by(Records& records, Records& scratch, unsigned bits, std::size_t threads,
                   Key key) {
  using Record = typename Records::value_type;
  using radix_detail::shift_of;
  const std::size_t size = records.size();
  scratch.resize(size);
  if (size < 2 || bits == 0) return;
  const Stretches stretches(size, threads);
  const radix_detail::SortShape shape = radix_detail::sort_shape(size, bits);
  if (shape.top_digit_first) {
    // Most significant digit first: the records of each of its buckets then
    // fit in a core's cache, where the passes of the other digits run.
    poll_interrupt();
    const std::vector<std::size_t> begins =
        radix_detail::distribute(records.data(), scratch.data(), stretches, shape.top,
                                 std::size_t{1} << (bits - shape.top), threads, key);
    if (!begins.empty()) {
      radix_detail::sort_each_bucket<radix_detail::InCacheBuffers<Record>>(
          begins, threads,
          [&](std::size_t begin, std::size_t bucket_size,
              radix_detail::InCacheBuffers<Record>& buffers) {
            if (shape.passes > 2 && buffers.spare.size() < bucket_size)
              buffers.spare.resize(bucket_size);
            radix_detail::sort_in_cache(scratch.data() + begin, buffers.spare.data(),
                                        records.data() + begin, bucket_size, shape.top,
                                        shape.passes - 1, key, buffers.counts);
          });
      return;
    }
  }
  for (unsigned pass = 0; pass < shape.passes; ++pass) {
    poll_interrupt();
    const unsigned shift = shift_of(pass, shape.passes, bits);
    const std::size_t buckets = std::size_t{1} << (shift_of(pass + 1, shape.passes, bits) - shift);
    if (radix_detail::distribute(records.data(), scratch.data(), stretches, shift, buckets, threads,
                                 key)
            .empty())
      continue;
    records.swap(scratch);
  }
}

template <typename Records, typename Key, typename IndexOf, typename ValueAt>
void radix_sort_carrying(Records& records, Records& scratch, LargeVector<std::int32_t>& carried,
                         unsigned bits, std::size_t threads, Key key, IndexOf index_of,
                         ValueAt value_at) {
  using Record = typename Records::value_type;
  const std::size_t size = records.size();
  carried.resize(size);
  const radix_detail::SortShape shape =
      size >= 2 && bits > 0 ? radix_detail::sort_shape(size, bits) : radix_detail::SortShape{};
  if (shape.top_digit_first) {
    scratch.resize(size);
    LargeVector<std::int32_t> carried_scratch(size);
    poll_interrupt();
    const std::vector<std::size_t> begins = radix_detail::distribute_by(
        records.data(), Stretches(size, threads), shape.top, std::size_t{1} << (bits - shape.top),
        threads, key, [&](std::size_t i, std::size_t slot) {
          scratch[slot] = records[i];
          carried_scratch[slot] = value_at(index_of(records[i]));
        });
    if (!begins.empty()) {
      radix_detail::sort_each_bucket<radix_detail::InCacheBuffers<Record>>(
          begins, threads,
          [&](std::size_t begin, std::size_t bucket_size,
              radix_detail::InCacheBuffers<Record>& buffers) {
            radix_detail::sort_in_cache_carrying(
                scratch.data() + begin, carried_scratch.data() + begin, records.data() + begin,
                carried.data() + begin, bucket_size, shape.top, shape.passes - 1, key, buffers);
          });
      return;
    }
  }
  radix_sort_by(records, scratch, bits, threads, key);
  for_each_share(threads, size, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) carried[k] = value_at(index_of(records[k]));
  });
}

template <typename Records, typename Key, typename Visit>
void for_each_group_in(const Records& records, std::size_t from, std::size_t to, Key&& key,
                       Visit&& visit) {
  if (from >= to) return;
  std::size_t group_begin = from;
  if (from > 0 && key(records[from - 1]) == key(records[from])) {
    // Keys ascend: the group begins after the last record of a smaller key.
    const auto first_key = key(records[from]);
    std::size_t low = 0;
    std::size_t high = from - 1;
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (key(records[middle]) < first_key) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    group_begin = low;
  }
  std::size_t begin = from;
  auto group_key = key(records[from]);
  for (std::size_t i = from + 1; i < to; ++i) {
    const auto next_key = key(records[i]);
    if (next_key != group_key) {
      visit(group_begin, begin, i);
      group_begin = begin = i;
      group_key = next_key;
    }
  }
  visit(group_begin, begin, to);
}

template <typename Records, typename Key>
LargeVector<std::int32_t> group_begins(const Records& records, Key key, std::size_t threads) {
  const auto for_each_begin = [&](std::size_t from, std::size_t to, auto&& on_begin) {
    for_each_group_in(records, from, to, key,
                      [&](std::size_t group_begin, std::size_t begin, std::size_t) {
                        if (begin == group_begin) on_begin(begin);
                      });
  };
  LargeVector<std::int32_t> begins;
  const std::size_t groups = count_then_write(
      threads, Stretches(records.size(), threads),
      [&](std::size_t from, std::size_t to) {
        std::size_t found = 0;
        for_each_begin(from, to, [&](std::size_t) { ++found; });
        return found;
      },
      [&](std::size_t total) { begins.resize(total + 1); },
      [&](std::size_t from, std::size_t to, std::size_t at) {
        std::int32_t* out = begins.data() + at;
        for_each_begin(from, to,
                       [&](std::size_t begin) { *out++ = static_cast<std::int32_t>(begin); });
      });
  begins[groups] = static_cast<std::int32_t>(records.size());
  return begins;
}

}  // namespace kelto

#endif
