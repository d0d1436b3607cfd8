// The Rcpp functions, the .Call routines that check and convert their
// arguments and translate failures into R conditions, and the warnings they
// raise.
#include "r_binding.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "components.h"
#include "information.h"
#include "interruption.h"
#include "key_index.h"
#include "label_cells.h"
#include "label_errors.h"
#include "label_span.h"
#include "listing_plan.h"
#include "pair_counts.h"
#include "pair_metrics.h"
#include "r_integer64.h"
#include "r_labels.h"
#include "r_progress.h"
#include "r_threads.h"
#include "routine_bracket.h"
#include "row_ranges.h"
#include "unwind_protected.h"

using kelto::check_user_interrupt;

namespace {

kelto::LabelSpan span_of(const Rcpp::IntegerVector& labels) {
  return {labels.begin(), static_cast<std::size_t>(labels.size())};
}

constexpr const char* kCountInstead = "pair_counts() counts them without listing them";

int checked_row_count(std::uint64_t pairs, const char* instead = kCountInstead) {
  constexpr auto kMaxRows = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
  if (pairs > kMaxRows) {
    throw std::overflow_error("too many pairs to list: " + std::to_string(pairs) +
                              " pairs, but a pair matrix holds at most " +
                              std::to_string(kMaxRows) + " rows; " + instead);
  }
  return static_cast<int>(pairs);
}

// Writes rows [from, to) from every listing thread, looking for a user
// interrupt between the main thread's pieces.
void write_rows(const kelto::ListingPlan& plan, kelto::RowOrder order, std::uint64_t from,
                std::uint64_t to, int* first, int* second, bool one_based, std::size_t threads) {
  kelto::write_rows_on_threads(plan, order, from, to, first, second, one_based ? 1 : 0, threads,
                               check_user_interrupt);
}

// The same into a new matrix.
Rcpp::IntegerMatrix matrix_of_rows(const kelto::ListingPlan& plan, kelto::RowOrder order,
                                   std::uint64_t from, std::uint64_t to, bool one_based,
                                   std::size_t threads, const char* instead = kCountInstead) {
  const int rows = checked_row_count(to - from, instead);
  Rcpp::IntegerMatrix result = kelto::unwind_protected::allocate_integer_matrix(rows, 2);
  int* const first = result.begin();
  write_rows(plan, order, from, to, first, first + rows, one_based, threads);
  return result;
}

void warn_out_of_bounds(std::int32_t position, R_xlen_t size) {
  char message[96];
  std::snprintf(message, sizeof message,
                "subscript out of bounds (index %" PRId32 " >= vector size %" PRId64 ")", position,
                static_cast<std::int64_t>(size));
  kelto::unwind_protected::warn(message);
}

// The two generators run on R's thread alone and do not look for Ctrl-C, as
// their callers may rely on; gs_pairs() and sg_pairs() list the same rows on
// every core and stop at Ctrl-C.
Rcpp::IntegerMatrix pair_matrix(const Rcpp::IntegerVector& grouping,
                                const Rcpp::IntegerVector& compared) {
  kelto::ListingPlan plan(span_of(grouping), span_of(compared), kelto::GroupOrder::hash_map);
  const int rows = checked_row_count(plan.size());
  const R_xlen_t compared_size = compared.size();
  plan.for_each_out_of_range_read(
      [compared_size](std::int32_t position) { warn_out_of_bounds(position, compared_size); });
  Rcpp::IntegerMatrix result = kelto::unwind_protected::allocate_integer_matrix(rows, 2);
  int* const first = result.begin();
  // Every row from the first, on one thread: no row index to start
  // elsewhere.
  plan.write(first, first + rows);
  return result;
}

// bit64's integer64 labels by value, as R's coercion reads other numbers:
// NA stays NA, and a value that no R integer holds is refused.
Rcpp::IntegerVector integer64_labels(SEXP x, const char* name) {
  const R_xlen_t size = Rf_xlength(x);
  const auto* const values = static_cast<const double*>(kelto::unwind_protected::elements(x));
  Rcpp::IntegerVector labels = kelto::unwind_protected::allocate_integers(size);
  int* const out = labels.begin();
  for (R_xlen_t i = 0; i < size; ++i) {
    const std::int64_t value = kelto::integer64_value(values[i]);
    if (value == kelto::kNaInteger64) {
      out[i] = NA_INTEGER;
    } else if (value < -INT_MAX || value > INT_MAX) {
      throw std::out_of_range(std::string(name) + " holds the integer64 " + std::to_string(value) +
                              " at position " + std::to_string(i + 1) +
                              ", outside R's integer range (-2147483647 to 2147483647)");
    } else {
      out[i] = static_cast<int>(value);
    }
  }
  return labels;
}

// Integer vectors (factors included) are used as they are, integer64
// vectors by value; the other atomic types that R can coerce are coerced by
// R's own rules.
Rcpp::IntegerVector label_argument(SEXP x, const char* name) {
  const auto type = static_cast<SEXPTYPE>(TYPEOF(x));
  if (type == STRSXP || !is_label_type(type)) {
    throw Rcpp::not_compatible("Not compatible with requested type: [type=%s; target=%s].",
                               Rf_type2char(type), Rf_type2char(INTSXP));
  }
  // Checked before coercion, so that an overlong vector costs nothing.
  kelto::check_item_count(static_cast<std::size_t>(Rf_xlength(x)), name);
  if (kelto::is_integer64(x)) return integer64_labels(x, name);
  if (type != INTSXP) return kelto::unwind_protected::coerce_to_integer(x);
  kelto::unwind_protected::elements(x);
  return Rcpp::IntegerVector(x);
}

template <typename Result, Result (*run)(const Rcpp::IntegerVector&, const Rcpp::IntegerVector&)>
SEXP call_routine(SEXP labels_a_sexp, SEXP labels_b_sexp) {
  return kelto::in_error_bracket<kelto::RandomNumberScope::opened>([labels_a_sexp, labels_b_sexp] {
    const Rcpp::IntegerVector labels_a = label_argument(labels_a_sexp, "labels_a");
    const Rcpp::IntegerVector labels_b = label_argument(labels_b_sexp, "labels_b");
    return run(labels_a, labels_b);
  });
}

// The other routines serve kelto's R functions, which check the arguments
// and hand them over as plain vectors. They check again what they read, so
// that no argument is read by the bits of a type it does not have.
void require(bool holds, const char* expected) {
  if (!holds) throw std::invalid_argument(expected);
}

bool is_plain(SEXP x, int type) { return TYPEOF(x) == type && !OBJECT(x); }

bool flag_argument(SEXP flag, const char* expected) {
  const bool plain = is_plain(flag, LGLSXP) && Rf_xlength(flag) == 1;
  const int value =
      plain ? *static_cast<const int*>(kelto::unwind_protected::elements(flag)) : NA_LOGICAL;
  require(value != NA_LOGICAL, expected);
  return value != 0;
}

kelto::RowOrder row_order_argument(SEXP order) {
  if (is_plain(order, STRSXP) && Rf_xlength(order) == 1) {
    const char* name = CHAR(*static_cast<const SEXP*>(kelto::unwind_protected::elements(order)));
    if (std::strcmp(name, "group") == 0) return kelto::RowOrder::group;
    if (std::strcmp(name, "position") == 0) return kelto::RowOrder::position;
  }
  throw std::invalid_argument("order must be \"group\" or \"position\"");
}

// The elements of a plain (unclassed) integer or double vector, read as
// doubles; none when it is not one.
class Numbers {
 public:
  explicit Numbers(SEXP x) {
    if (is_plain(x, INTSXP)) {
      integers_ = static_cast<const int*>(kelto::unwind_protected::elements(x));
    } else if (is_plain(x, REALSXP)) {
      doubles_ = static_cast<const double*>(kelto::unwind_protected::elements(x));
    } else {
      return;
    }
    size_ = Rf_xlength(x);
  }

  bool plain() const { return size_ >= 0; }
  R_xlen_t size() const { return size_; }
  double operator[](R_xlen_t i) const {
    if (doubles_ != nullptr) return doubles_[i];
    return integers_[i] == NA_INTEGER ? NAN : static_cast<double>(integers_[i]);
  }
  // Whether element i is a whole number from `lowest` to `highest`.
  bool whole(R_xlen_t i, double lowest, double highest) const {
    const double value = (*this)[i];
    return value >= lowest && value <= highest && value == std::floor(value);
  }

 private:
  const int* integers_ = nullptr;
  const double* doubles_ = nullptr;
  R_xlen_t size_ = -1;
};

// A row number, exact in a double below 2^53.
std::uint64_t row_argument(SEXP row) {
  const Numbers value(row);
  require(value.size() == 1 && value.whole(0, 0, 9007199254740992.0),
          "row numbers must be whole numbers from 0 to 2^53, each a plain integer or double");
  return static_cast<std::uint64_t>(value[0]);
}

// shard = c(i, n), shard i of n; NULL for the one shard of all rows.
struct Shard {
  std::uint64_t index;
  std::uint64_t count;
};

Shard shard_argument(SEXP shard) {
  if (Rf_isNull(shard)) return {1, 1};
  const Numbers values(shard);
  require(values.size() == 2 && values.whole(1, 1, INT_MAX) && values.whole(0, 1, values[1]),
          "shard must be NULL or c(i, n), shard i of n: a plain integer or double vector of two "
          "whole numbers with 1 <= i <= n <= 2147483647");
  return {static_cast<std::uint64_t>(values[0]), static_cast<std::uint64_t>(values[1])};
}

// A listing planned once and written in parts by later calls, held by an
// external pointer with this tag.
struct PlannedListing {
  kelto::ListingPlan plan;
  kelto::RowOrder order;
};

constexpr const char* kPlanTag = "kelto_listing_plan";

void delete_planned_listing(SEXP pointer) {
  std::unique_ptr<PlannedListing> owned(static_cast<PlannedListing*>(R_ExternalPtrAddr(pointer)));
  R_ClearExternalPtr(pointer);
}

// Whether `pointer` is one of ours: any other external pointer holds
// something else.
bool is_plan(SEXP pointer) {
  if (TYPEOF(pointer) != EXTPTRSXP) return false;
  const SEXP tag = R_ExternalPtrTag(pointer);
  return TYPEOF(tag) == SYMSXP && std::strcmp(CHAR(PRINTNAME(tag)), kPlanTag) == 0;
}

const PlannedListing& planned_listing(SEXP pointer) {
  require(is_plan(pointer), "plan must be a listing plan");
  require(R_ExternalPtrAddr(pointer) != nullptr, "the listing plan was released");
  return *static_cast<const PlannedListing*>(R_ExternalPtrAddr(pointer));
}

constexpr const char* kOneBased = "one_based must be TRUE or FALSE";

constexpr const char* kListInParts =
    "pairs_chunked() lists them in chunks, shard = c(i, n) in parts, and pair_counts() counts "
    "them";

}  // namespace

kelto::LabelMap build_label_map(const Rcpp::IntegerVector& labels) {
  // Rcpp's checked element access, as R code would read the vector.
  return kelto::map_positions_by_label(
      [&labels](std::size_t i) { return labels[static_cast<R_xlen_t>(i)]; },
      static_cast<std::size_t>(labels.size()));
}

Rcpp::IntegerMatrix generate_gs_pairs_int(const Rcpp::IntegerVector& labels_a,
                                          const Rcpp::IntegerVector& labels_b) {
  return pair_matrix(labels_b, labels_a);
}

Rcpp::IntegerMatrix generate_sg_pairs_int(const Rcpp::IntegerVector& labels_a,
                                          const Rcpp::IntegerVector& labels_b) {
  return pair_matrix(labels_a, labels_b);
}

namespace {

// Both labellings coded natively. Counts do not depend on which code each
// label has (IdOrder::any); the order of cells does.
struct CodedLabels {
  CodedLabels(SEXP labels_a, SEXP labels_b, std::size_t threads, kelto::IdOrder order)
      : a(native_label_codes(labels_a, threads, order, codes_a)),
        b(native_label_codes(labels_b, threads, order, codes_b)) {}
  // Codes that may leave gaps, for work that only compares them and sorts
  // them by value (native_comparable_codes()).
  CodedLabels(SEXP labels_a, SEXP labels_b, std::size_t threads)
      : a(native_comparable_codes(labels_a, threads, codes_a)),
        b(native_comparable_codes(labels_b, threads, codes_b)) {}
  kelto::LargeVector<std::int32_t> codes_a;
  kelto::LargeVector<std::int32_t> codes_b;
  kelto::LabelSpan a;
  kelto::LabelSpan b;
};

// Runs use(a, b, threads) on the codes of both labellings, for work that
// only asks which labels are equal and sorts the codes by value, on the
// threads of the option and stopped by Ctrl-C.
template <typename Use>
auto with_codes_of_both(SEXP labels_a, SEXP labels_b, Use use) {
  const std::size_t threads = listing_threads();
  const kelto::InterruptCheck interrupts(check_user_interrupt);
  // The arrays the coding of one labelling frees serve the coding of the
  // other and the work on both.
  const kelto::ReuseFreedArrays reuse(threads);
  const CodedLabels labels(labels_a, labels_b, threads);
  return use(labels.a, labels.b, threads);
}

kelto::PairCounts counted_pairs(SEXP labels_a, SEXP labels_b) {
  return with_codes_of_both(labels_a, labels_b, kelto::count_pairs);
}

Rcpp::NumericVector counts_vector(const kelto::PairCounts& counts) {
  return kelto::unwind_protected::named_doubles(
      {"both", "gs", "sg", "neither"},
      {static_cast<double>(counts.both), static_cast<double>(counts.gs),
       static_cast<double>(counts.sg), static_cast<double>(counts.neither)});
}

Rcpp::NumericVector metrics_vector(const kelto::PairCounts& counts) {
  const kelto::PairMetrics metrics = kelto::pair_metrics(counts);
  const auto or_na = [](std::optional<double> value) { return value.value_or(NA_REAL); };
  return kelto::unwind_protected::named_doubles(
      {"precision", "recall", "f1", "rand", "adjusted_rand", "fowlkes_mallows", "jaccard"},
      {or_na(metrics.precision), or_na(metrics.recall), or_na(metrics.f1), metrics.rand,
       metrics.adjusted_rand, metrics.fowlkes_mallows, or_na(metrics.jaccard)});
}

}  // namespace

Rcpp::NumericVector pair_counts_of_labels(SEXP labels_a, SEXP labels_b) {
  return counts_vector(counted_pairs(labels_a, labels_b));
}

Rcpp::NumericVector pair_metrics_of_labels(SEXP labels_a, SEXP labels_b) {
  return metrics_vector(counted_pairs(labels_a, labels_b));
}

namespace {

// Counts of items as doubles: whole numbers from 0 to 2^53, whose total is
// exact too.
kelto::CountSpan count_argument(SEXP counts, const char* name, double& total) {
  const auto refuse = [name](const char* expected) {
    throw std::invalid_argument(std::string(name) + expected);
  };
  constexpr const char* kExpected =
      " must be a plain double vector of whole numbers from 0 to 2^53";
  if (!is_plain(counts, REALSXP)) refuse(kExpected);
  const kelto::CountSpan span{static_cast<const double*>(kelto::unwind_protected::elements(counts)),
                              static_cast<std::size_t>(Rf_xlength(counts))};
  constexpr double kLargest = 9007199254740992.0;
  total = 0;
  for (std::size_t i = 0; i < span.size; ++i) {
    const double count = span.data[i];
    if (!(count >= 0 && count <= kLargest && count == std::floor(count))) refuse(kExpected);
    // Both are whole numbers up to 2^53, so the difference is exact.
    if (count > kLargest - total) refuse(" must add up to at most 2^53 items");
    total += count;
  }
  return span;
}

}  // namespace

namespace {

// The entropies, mutual information and expected mutual information of
// the counts of the cells and of the labels of each side.
Rcpp::NumericVector information_vector(kelto::CountSpan cells, kelto::CountSpan sizes_a,
                                       kelto::CountSpan sizes_b, std::size_t threads) {
  const kelto::InformationSums sums = kelto::information_sums(cells, sizes_a, sizes_b, threads);
  const double expected = kelto::expected_mutual_information(sizes_a, sizes_b, threads);
  return kelto::unwind_protected::named_doubles(
      {"entropy_a", "entropy_b", "joint_entropy", "mutual_info", "expected_mutual_info"},
      {sums.entropy_a, sums.entropy_b, sums.joint_entropy, sums.mutual_info, expected});
}

}  // namespace

Rcpp::NumericVector information_of_counts(SEXP cells_sexp, SEXP sizes_a_sexp, SEXP sizes_b_sexp) {
  double cell_total = 0, total_a = 0, total_b = 0;
  const kelto::CountSpan cells = count_argument(cells_sexp, "cells", cell_total);
  const kelto::CountSpan sizes_a = count_argument(sizes_a_sexp, "sizes_a", total_a);
  const kelto::CountSpan sizes_b = count_argument(sizes_b_sexp, "sizes_b", total_b);
  require(cell_total == total_a && cell_total == total_b,
          "cells, sizes_a and sizes_b must add up to the same number of items");
  const std::size_t threads = listing_threads();
  const kelto::InterruptCheck interrupts(check_user_interrupt);
  return information_vector(cells, sizes_a, sizes_b, threads);
}

namespace {

kelto::LargeVector<double> as_counts(const kelto::LargeVector<std::int32_t>& counts,
                                     std::size_t threads) {
  kelto::LargeVector<double> doubles(counts.size());
  kelto::for_each_share(threads, counts.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) doubles[k] = counts[k];
  });
  return doubles;
}

// information_of_counts() of the cells of two labellings, which it takes in
// any order; with the items and the labels of each side.
Rcpp::NumericVector information_of_labels(SEXP labels_a_sexp, SEXP labels_b_sexp) {
  const std::size_t threads = listing_threads();
  const kelto::InterruptCheck interrupts(check_user_interrupt);
  // Codes that are the same from call to call, so that the cells, and the
  // last bits of the entropies summed over them, are too.
  const CodedLabels labels(labels_a_sexp, labels_b_sexp, threads, kelto::IdOrder::first_appearance);
  kelto::LabelCells label_cells =
      kelto::label_cells(labels.a, labels.b, threads, kelto::CellOrder::codes);
  const kelto::LargeVector<double> cells = as_counts(label_cells.items, threads);
  const kelto::LargeVector<double> sizes_a = as_counts(label_cells.totals_a.items, threads);
  const kelto::LargeVector<double> sizes_b = as_counts(label_cells.totals_b.items, threads);
  label_cells = kelto::LabelCells();  // its memory back before the sums
  const Rcpp::NumericVector sums =
      information_vector({cells.data(), cells.size()}, {sizes_a.data(), sizes_a.size()},
                         {sizes_b.data(), sizes_b.size()}, threads);
  return kelto::unwind_protected::named_doubles(
      {"entropy_a", "entropy_b", "joint_entropy", "mutual_info", "expected_mutual_info", "items",
       "labels_a", "labels_b"},
      {sums[0], sums[1], sums[2], sums[3], sums[4], static_cast<double>(labels.a.size),
       static_cast<double>(sizes_a.size()), static_cast<double>(sizes_b.size())});
}

}  // namespace

extern "C" SEXP _kelto_generate_gs_pairs_int(SEXP labels_a, SEXP labels_b) {
  return call_routine<Rcpp::IntegerMatrix, generate_gs_pairs_int>(labels_a, labels_b);
}

extern "C" SEXP _kelto_generate_sg_pairs_int(SEXP labels_a, SEXP labels_b) {
  return call_routine<Rcpp::IntegerMatrix, generate_sg_pairs_int>(labels_a, labels_b);
}

extern "C" SEXP _kelto_pair_counts(SEXP labels_a, SEXP labels_b) {
  return kelto::in_error_bracket(
      [labels_a, labels_b] { return pair_counts_of_labels(labels_a, labels_b); });
}

extern "C" SEXP _kelto_pair_metrics(SEXP labels_a, SEXP labels_b) {
  return kelto::in_error_bracket(
      [labels_a, labels_b] { return pair_metrics_of_labels(labels_a, labels_b); });
}

extern "C" SEXP _kelto_information_of_counts(SEXP cells, SEXP sizes_a, SEXP sizes_b) {
  return kelto::in_error_bracket(
      [cells, sizes_a, sizes_b] { return information_of_counts(cells, sizes_a, sizes_b); });
}

// information_of_counts() of two labellings of any atomic type, from their
// cells natively.
extern "C" SEXP _kelto_information_of_labels(SEXP labels_a, SEXP labels_b) {
  return kelto::in_error_bracket(
      [labels_a, labels_b] { return information_of_labels(labels_a, labels_b); });
}

// The number of elements of `x` as stored, whatever its length() method
// says.
extern "C" SEXP _kelto_label_count(SEXP x) {
  return kelto::in_error_bracket(
      [x] { return kelto::unwind_protected::scalar_double(static_cast<double>(Rf_xlength(x))); });
}

// The codes of label_codes(), 1, 2, 3, ... in order of first appearance.
extern "C" SEXP _kelto_label_codes(SEXP labels) {
  return kelto::in_error_bracket([labels] {
    const std::size_t threads = listing_threads();
    const kelto::InterruptCheck interrupts(check_user_interrupt);
    return label_codes(labels, threads);
  });
}

// The labels of the joint labelling of `labels_a` and `labels_b`, of any
// atomic type and one length: items share a code exactly when they share a
// label in both. Codes are 1, 2, 3, ... in order of first appearance, so the
// groups of a listing by them come in an order that the labels' own codes do
// not change.
extern "C" SEXP _kelto_joint_codes(SEXP labels_a, SEXP labels_b) {
  return kelto::in_error_bracket([labels_a, labels_b] {
    require(Rf_xlength(labels_a) == Rf_xlength(labels_b), "labels must have the same length");
    return with_codes_of_both(
        labels_a, labels_b, [](kelto::LabelSpan a, kelto::LabelSpan b, std::size_t threads) {
          const auto size = static_cast<R_xlen_t>(a.size);
          Rcpp::IntegerVector joint = kelto::unwind_protected::allocate_integers(size);
          std::int32_t* const ids = joint.begin();
          const auto key_of = [a, b](std::size_t i) {
            return static_cast<std::uint64_t>(static_cast<std::uint32_t>(a.data[i])) << 32 |
                   static_cast<std::uint32_t>(b.data[i]);
          };
          kelto::number_keys(a.size, key_of, ids, nullptr, threads,
                             kelto::IdOrder::first_appearance);
          for (R_xlen_t i = 0; i < size; ++i) ++ids[i];
          return joint;
        });
  });
}

// The connected components of the links first[k] -- second[k] between
// `items` items, 1-based positions in plain integer vectors, as labels
// 1, 2, 3, ... in order of first appearance.
extern "C" SEXP _kelto_label_components(SEXP first_sexp, SEXP second_sexp, SEXP items_sexp) {
  return kelto::in_error_bracket([=] {
    const Numbers items_value(items_sexp);
    require(items_value.size() == 1 && items_value.whole(0, 0, INT_MAX),
            "n must be a whole number from 0 to 2147483647");
    const auto items = static_cast<std::size_t>(items_value[0]);
    require(is_plain(first_sexp, INTSXP) && is_plain(second_sexp, INTSXP) &&
                Rf_xlength(first_sexp) == Rf_xlength(second_sexp),
            "links must be two plain integer vectors of one length");
    const auto links = static_cast<std::size_t>(Rf_xlength(first_sexp));
    const auto* const first =
        static_cast<const int*>(kelto::unwind_protected::elements(first_sexp));
    const auto* const second =
        static_cast<const int*>(kelto::unwind_protected::elements(second_sexp));
    const auto inside = [items](int position) {
      return position >= 1 && static_cast<std::size_t>(position) <= items;
    };
    for (std::size_t k = 0; k < links; ++k) {
      require(inside(first[k]) && inside(second[k]), "links must be positions from 1 to n");
    }
    Rcpp::IntegerVector labels =
        kelto::unwind_protected::allocate_integers(static_cast<R_xlen_t>(items));
    const kelto::InterruptCheck interrupts(check_user_interrupt);
    kelto::label_components(items, first, second, links, 1, labels.begin());
    return labels;
  });
}

namespace {

// The plan of the listing of `compared` within the groups of `grouping`,
// labels of any atomic type coded as label_codes() codes them. Rows in
// position order do not depend on the codes, which the plan only compares
// and sorts by value; those in group order do.
kelto::ListingPlan planned_listing_of(SEXP grouping, SEXP compared, kelto::RowOrder order,
                                      std::size_t threads) {
  kelto::LargeVector<std::int32_t> grouping_codes;
  kelto::LargeVector<std::int32_t> compared_codes;
  const auto codes_of = [&](SEXP labels, kelto::LargeVector<std::int32_t>& storage) {
    return order == kelto::RowOrder::position
               ? native_comparable_codes(labels, threads, storage)
               : native_label_codes(labels, threads, kelto::IdOrder::first_appearance, storage);
  };
  const kelto::LabelSpan grouping_span = codes_of(grouping, grouping_codes);
  const kelto::LabelSpan compared_span = codes_of(compared, compared_codes);
  return kelto::ListingPlan(grouping_span, compared_span, kelto::group_order_for(order), threads);
}

// A matrix of `rows` rows that nothing but the caller's variable refers
// to, as R's own in-place replacement requires, and so can be written over.
bool reusable(SEXP matrix, int rows) {
  if (TYPEOF(matrix) != INTSXP || ALTREP(matrix) || MAYBE_SHARED(matrix)) return false;
  // Its column names may stay; any other attribute could say something of
  // the old rows.
  for (SEXP attribute = ATTRIB(matrix); attribute != R_NilValue; attribute = CDR(attribute)) {
    if (TAG(attribute) != R_DimSymbol && TAG(attribute) != R_DimNamesSymbol) return false;
  }
  const SEXP dim = Rf_getAttrib(matrix, R_DimSymbol);
  return TYPEOF(dim) == INTSXP && !ALTREP(dim) && Rf_xlength(dim) == 2 && INTEGER(dim)[0] == rows &&
         INTEGER(dim)[1] == 2;
}

}  // namespace

// Rows of the listing of `compared` within the groups of `grouping` in
// `order` ("group" or "position"), 1-based when `one_based` is TRUE: all of
// them, or with `shard` = c(i, n), rows floor((i - 1) R / n) to
// floor(i R / n) of R, 0-based and end excluded.
extern "C" SEXP _kelto_list_pairs(SEXP grouping, SEXP compared, SEXP order_sexp,
                                  SEXP one_based_sexp, SEXP shard_sexp) {
  return kelto::in_error_bracket([=] {
    const kelto::RowOrder order = row_order_argument(order_sexp);
    const bool one_based = flag_argument(one_based_sexp, kOneBased);
    const Shard shard = shard_argument(shard_sexp);
    const std::size_t threads = listing_threads();
    const kelto::InterruptCheck interrupts(check_user_interrupt);
    // The arrays the coding and the plan free serve the row index.
    const kelto::ReuseFreedArrays reuse(threads);
    kelto::ListingPlan plan = planned_listing_of(grouping, compared, order, threads);
    plan.index_rows(order, threads);
    // floor(k R / n) without overflow: n and k are below 2^31.
    const std::uint64_t rows = plan.size();
    auto boundary = [rows, &shard](std::uint64_t k) {
      return rows / shard.count * k + rows % shard.count * k / shard.count;
    };
    return matrix_of_rows(plan, order, boundary(shard.index - 1), boundary(shard.index), one_based,
                          threads, kListInParts);
  });
}

// Plans a listing for later calls of _kelto_planned_rows(); the plan lives
// until _kelto_release_plan() or R's garbage collector frees it.
extern "C" SEXP _kelto_plan_listing(SEXP grouping, SEXP compared, SEXP order_sexp) {
  return kelto::in_error_bracket([=] {
    const kelto::RowOrder order = row_order_argument(order_sexp);
    const std::size_t threads = listing_threads();
    const kelto::InterruptCheck interrupts(check_user_interrupt);
    const kelto::ReuseFreedArrays reuse(threads);
    auto listing = std::make_unique<PlannedListing>(
        PlannedListing{planned_listing_of(grouping, compared, order, threads), order});
    listing->plan.index_rows(order, threads);
    Rcpp::RObject pointer =
        kelto::unwind_protected::external_pointer(listing.get(), kPlanTag, delete_planned_listing);
    listing.release();
    return pointer;
  });
}

extern "C" SEXP _kelto_planned_size(SEXP plan) {
  return kelto::in_error_bracket([plan] {
    return kelto::unwind_protected::scalar_double(
        static_cast<double>(planned_listing(plan).plan.size()));
  });
}

// Rows [from, to) of a planned listing, 0-based row numbers, written into
// `reuse` when it is a matrix of the same size that nothing else holds
// (the previous chunk, say), else into a new matrix. The matrix is
// returned as a plain protected SEXP, for the bracket not to hold it.
extern "C" SEXP _kelto_planned_rows(SEXP plan, SEXP from_sexp, SEXP to_sexp, SEXP one_based_sexp,
                                    SEXP reuse) {
  return kelto::in_error_bracket([=] {
    const PlannedListing& listing = planned_listing(plan);
    const std::uint64_t from = row_argument(from_sexp);
    const std::uint64_t to = row_argument(to_sexp);
    if (from > to || to > listing.plan.size()) throw std::out_of_range("rows past the listing");
    const bool one_based = flag_argument(one_based_sexp, kOneBased);
    const std::size_t threads = listing_threads();
    const int rows = checked_row_count(to - from, kListInParts);
    const SEXP matrix =
        reusable(reuse, rows) ? reuse : kelto::unwind_protected::unshared_integer_matrix(rows, 2);
    const Rcpp::Shield<SEXP> guard(matrix);
    int* const first = INTEGER(matrix);
    write_rows(listing.plan, listing.order, from, to, first, first + rows, one_based, threads);
    return matrix;
  });
}

// The rows of a planned listing at ascending 1-based row numbers.
extern "C" SEXP _kelto_planned_rows_at(SEXP plan, SEXP rows_sexp, SEXP one_based_sexp) {
  return kelto::in_error_bracket([=] {
    const PlannedListing& listing = planned_listing(plan);
    const Numbers rows(rows_sexp);
    require(rows.plain(), "rows must be a plain integer or double vector");
    const std::int32_t offset = flag_argument(one_based_sexp, kOneBased) ? 1 : 0;
    const int count = checked_row_count(static_cast<std::uint64_t>(rows.size()), kListInParts);
    Rcpp::IntegerMatrix result = kelto::unwind_protected::allocate_integer_matrix(count, 2);
    int* const first = result.begin();
    const auto last_row = static_cast<double>(listing.plan.size());
    for (int k = 0; k < count; ++k) {
      if (k % 4096 == 0) check_user_interrupt();
      if (!rows.whole(k, 1, last_row)) throw std::out_of_range("rows past the listing");
      const auto r = static_cast<std::uint64_t>(rows[k]) - 1;
      listing.plan.write_rows(listing.order, r, r + 1, first + k, first + count + k, offset);
    }
    return result;
  });
}

// Frees a plan at once rather than when R collects its pointer.
extern "C" SEXP _kelto_release_plan(SEXP plan) {
  return kelto::in_error_bracket([plan] {
    require(is_plan(plan), "plan must be a listing plan");
    delete_planned_listing(plan);
    return R_NilValue;
  });
}

// The number of threads a listing would use now.
extern "C" SEXP _kelto_listing_threads() {
  return kelto::in_error_bracket(
      [] { return kelto::unwind_protected::scalar_integer(static_cast<int>(listing_threads())); });
}

namespace {

Rcpp::IntegerVector integers_of(const kelto::LargeVector<std::int32_t>& values, int offset = 0) {
  Rcpp::IntegerVector result =
      kelto::unwind_protected::allocate_integers(static_cast<R_xlen_t>(values.size()));
  std::transform(values.begin(), values.end(), result.begin(),
                 [offset](std::int32_t value) { return value + offset; });
  return result;
}

Rcpp::NumericVector doubles_of(const kelto::LargeVector<std::uint64_t>& values) {
  Rcpp::NumericVector result =
      kelto::unwind_protected::allocate_doubles(static_cast<R_xlen_t>(values.size()));
  std::transform(values.begin(), values.end(), result.begin(),
                 [](std::uint64_t value) { return static_cast<double>(value); });
  return result;
}

kelto::ItemCounts item_counts_argument(SEXP counts, const char* name) {
  require(is_plain(counts, REALSXP),
          (std::string(name) + " must be a plain double vector").c_str());
  return {static_cast<const double*>(kelto::unwind_protected::elements(counts)),
          static_cast<std::size_t>(Rf_xlength(counts))};
}

kelto::PairCounts counted_pairs_of_cells(SEXP cells, SEXP items_a, SEXP items_b) {
  return kelto::count_pairs_of_cells(item_counts_argument(cells, "cells"),
                                     item_counts_argument(items_a, "items_a"),
                                     item_counts_argument(items_b, "items_b"));
}

}  // namespace

// The non-empty cells of labels_a against labels_b, coded as label_codes()
// codes them: `a`, `b` and `n` per cell, with labels numbered 1, 2, ... in
// order of first appearance; per label of each side its first position (1-based),
// items, parts (cells) and pairs kept together by the other side.
extern "C" SEXP _kelto_label_cells(SEXP labels_a, SEXP labels_b) {
  return kelto::in_error_bracket([=] {
    const std::size_t threads = listing_threads();
    const kelto::InterruptCheck interrupts(check_user_interrupt);
    const CodedLabels labels(labels_a, labels_b, threads, kelto::IdOrder::first_appearance);
    const kelto::LabelCells cells = kelto::label_cells(labels.a, labels.b, threads);
    const auto totals_of = [](const kelto::LabelTotals& totals) {
      Rcpp::IntegerVector first = integers_of(totals.first, 1);
      Rcpp::IntegerVector items = integers_of(totals.items);
      Rcpp::IntegerVector parts = integers_of(totals.parts);
      Rcpp::NumericVector together = doubles_of(totals.together);
      return kelto::unwind_protected::named_list({"first", "items", "parts", "together"},
                                                 {first, items, parts, together});
    };
    Rcpp::IntegerVector cell_a = integers_of(cells.a, 1);
    Rcpp::IntegerVector cell_b = integers_of(cells.b, 1);
    Rcpp::IntegerVector cell_items = integers_of(cells.items);
    Rcpp::List totals_a = totals_of(cells.totals_a);
    Rcpp::List totals_b = totals_of(cells.totals_b);
    return kelto::unwind_protected::named_list({"a", "b", "n", "labels_a", "labels_b"},
                                               {cell_a, cell_b, cell_items, totals_a, totals_b});
  });
}

namespace {

// The rows of one side of label_errors(), in R vectors allocated once the
// core knows how many labels there are.
struct ErrorRows {
  // Whether the rows carry the labels too: for integer labels, whose codes
  // are their values.
  bool with_label = false;
  Rcpp::IntegerVector first;
  Rcpp::IntegerVector items;
  Rcpp::NumericVector pairs;
  Rcpp::NumericVector split;
  Rcpp::IntegerVector parts;
  Rcpp::IntegerVector label;

  kelto::ErrorColumnsFor columns_for() {
    return [this](std::size_t rows) {
      // R's allocator cannot reuse the working arrays that the core has freed.
      kelto::large_blocks::give_back_kept();
      const auto size = static_cast<R_xlen_t>(rows);
      first = kelto::unwind_protected::allocate_integers(size);
      items = kelto::unwind_protected::allocate_integers(size);
      pairs = kelto::unwind_protected::allocate_doubles(size);
      split = kelto::unwind_protected::allocate_doubles(size);
      parts = kelto::unwind_protected::allocate_integers(size);
      kelto::ErrorColumns columns{first.begin(), items.begin(), pairs.begin(), split.begin(),
                                  parts.begin()};
      if (with_label) {
        label = kelto::unwind_protected::allocate_integers(size);
        columns.label = label.begin();
      }
      return columns;
    };
  }

  Rcpp::List as_list() {
    for (int& position : first) ++position;
    if (!with_label) {
      return kelto::unwind_protected::named_list({"first", "items", "pairs", "split", "parts"},
                                                 {first, items, pairs, split, parts});
    }
    return kelto::unwind_protected::named_list(
        {"first", "items", "pairs", "split", "parts", "label"},
        {first, items, pairs, split, parts, label});
  }
};

}  // namespace

// The rows of label_errors() for each side, `a` and `b`: per label its first
// position (1-based), items, pairs, split pairs and parts, largest split
// first and ties in order of first appearance; with `label_a` (`label_b`)
// TRUE and integer labels, the label of each row as well.
extern "C" SEXP _kelto_label_errors(SEXP labels_a, SEXP labels_b, SEXP label_a, SEXP label_b) {
  return kelto::in_error_bracket([=] {
    const std::size_t threads = listing_threads();
    const kelto::InterruptCheck interrupts(check_user_interrupt);
    // Each side's working arrays, once freed, serve the other's.
    const kelto::ReuseFreedArrays reuse(threads);
    const CodedLabels labels(labels_a, labels_b, threads, kelto::IdOrder::any);
    ErrorRows rows_a;
    ErrorRows rows_b;
    rows_a.with_label =
        flag_argument(label_a, "label_a must be TRUE or FALSE") && TYPEOF(labels_a) == INTSXP;
    rows_b.with_label =
        flag_argument(label_b, "label_b must be TRUE or FALSE") && TYPEOF(labels_b) == INTSXP;
    kelto::label_errors(labels.a, labels.b, threads, rows_a.columns_for(), rows_b.columns_for());
    Rcpp::List side_a = rows_a.as_list();
    Rcpp::List side_b = rows_b.as_list();
    return kelto::unwind_protected::named_list({"a", "b"}, {side_a, side_b});
  });
}

// pair_counts() from the items of the cells and of each label of either
// side, plain double vectors of whole numbers.
extern "C" SEXP _kelto_pair_counts_of_cells(SEXP cells, SEXP items_a, SEXP items_b) {
  return kelto::in_error_bracket(
      [=] { return counts_vector(counted_pairs_of_cells(cells, items_a, items_b)); });
}

// pair_metrics() from the same.
extern "C" SEXP _kelto_pair_metrics_of_cells(SEXP cells, SEXP items_a, SEXP items_b) {
  return kelto::in_error_bracket(
      [=] { return metrics_vector(counted_pairs_of_cells(cells, items_a, items_b)); });
}

// The sum over cells of cells^2 / sizes, exact whatever the order of the
// cells.
extern "C" SEXP _kelto_squared_shares(SEXP cells, SEXP sizes) {
  return kelto::in_error_bracket([=] {
    return kelto::unwind_protected::scalar_double(kelto::sum_of_squared_shares(
        item_counts_argument(cells, "cells"), item_counts_argument(sizes, "sizes")));
  });
}

// The rows of a table of cells with equal codes `a` and `b` added up: the
// first row (1-based) of each distinct pair of codes, in order, and the sum
// of the counts `n` of its rows.
extern "C" SEXP _kelto_add_up_cells(SEXP a, SEXP b, SEXP n) {
  return kelto::in_error_bracket([=] {
    require(is_plain(a, INTSXP) && is_plain(b, INTSXP), "a and b must be plain integer vectors");
    const std::size_t threads = listing_threads();
    const kelto::InterruptCheck interrupts(check_user_interrupt);
    const kelto::AddedCells added =
        kelto::add_up_cells({INTEGER(a), static_cast<std::size_t>(Rf_xlength(a))},
                            {INTEGER(b), static_cast<std::size_t>(Rf_xlength(b))},
                            item_counts_argument(n, "n"), threads);
    Rcpp::IntegerVector first = integers_of(added.first, 1);
    Rcpp::NumericVector counts =
        kelto::unwind_protected::allocate_doubles(static_cast<R_xlen_t>(added.counts.size()));
    std::copy(added.counts.begin(), added.counts.end(), counts.begin());
    return kelto::unwind_protected::named_list({"first", "n"}, {first, counts});
  });
}

// What cluster_metrics() asks of the cells of two labellings: the items,
// the labels of each side, the cells that are a whole label of both, and
// the sums of squared shares of either side.
extern "C" SEXP _kelto_cluster_sums(SEXP labels_a, SEXP labels_b) {
  return kelto::in_error_bracket([=] {
    const std::size_t threads = listing_threads();
    const kelto::InterruptCheck interrupts(check_user_interrupt);
    const CodedLabels labels(labels_a, labels_b, threads, kelto::IdOrder::any);
    const kelto::LabelCells cells =
        kelto::label_cells(labels.a, labels.b, threads, kelto::CellOrder::codes);
    const kelto::ClusterSums sums = kelto::cluster_sums(cells, threads);
    return kelto::unwind_protected::named_doubles(
        {"items", "labels_a", "labels_b", "exact", "shares_a", "shares_b"},
        {static_cast<double>(labels.a.size), static_cast<double>(cells.totals_a.items.size()),
         static_cast<double>(cells.totals_b.items.size()), static_cast<double>(sums.exact_cells),
         sums.squared_shares_a, sums.squared_shares_b});
  });
}
