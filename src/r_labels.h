// Label vectors of any atomic type turned into integer codes.
#ifndef KELTO_R_LABELS_H
#define KELTO_R_LABELS_H

#include <Rcpp.h>

#include <cstdint>

#include "key_index.h"
#include "label_span.h"
#include "large_vector.h"

// Whether labels of this type can be coded: the atomic types but NULL.
bool is_label_type(SEXPTYPE type);

// Whether a string (a CHARSXP) is compared by its UTF-8 spelling, which
// differs from the one it is stored in: one declared latin1, or in the
// native encoding and not ASCII. Strings declared as bytes are compared as
// they are.
bool needs_utf8_spelling(SEXP string);

// Integer codes under which two items share a code exactly when their
// labels are the same value:
// - integer vectors (factors included) are returned as they are;
// - doubles by value: 0 and -0 are one label, every NaN one label and NA
//   another;
// - strings by their characters, whatever encoding they are declared in;
//   NA differs from "NA", and strings declared as bytes equal only
//   themselves;
// - complex numbers by both parts, each part as a double, and every number
//   with an NA part one label;
// - logical and raw vectors by value;
// - bit64's integer64 vectors (doubles of class "integer64" holding 64-bit
//   integers) by their 64-bit value, NA included.
// Other types are coded 1, 2, 3, ... in order of first appearance, as
// match(x, unique(x)) numbers them. Throws std::invalid_argument for
// vectors that are not atomic, and a kelto::allocation_failure naming the
// coding when its memory cannot be had. The labels are coded on up to
// `threads` threads, with the same codes for any count; the coding polls
// for an interrupt (poll_interrupt()) between and within its passes.
Rcpp::RObject label_codes(SEXP labels, std::size_t threads);

// The same codes without an R vector: an integer vector is read where it is
// and other labels are coded into `storage`, so that no R vector is made and
// no garbage collection is set off. With IdOrder::any the codes of other
// labels are 1, 2, 3, ... in an order that may differ from call to call, for
// work that only asks which labels are equal.
kelto::LabelSpan native_label_codes(SEXP labels, std::size_t threads, kelto::IdOrder order,
                                    kelto::LargeVector<std::int32_t>& storage);

// Codes under which two items share a code exactly when their labels are the
// same value, for work that only asks which labels are equal and sorts the
// codes by value, so that its cost follows their range rather than their
// number: native_label_codes() with IdOrder::any, but for strings that all
// need no other spelling, which are coded from their addresses and not
// numbered. Those codes are neither dense nor from 1; they are at least 0
// and fit 31 bits.
kelto::LabelSpan native_comparable_codes(SEXP labels, std::size_t threads,
                                         kelto::LargeVector<std::int32_t>& storage);

#endif
