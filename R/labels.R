# Turns two label vectors into integer codes under which two items share a
# code exactly when their labels are identical. Unless `coded`, atomic
# vectors are only checked and come back as they are, for native code that
# codes them itself. `fn` is the user-level function, for its errors.
label_codes <- function(labels_a, labels_b, fn, coded = TRUE) {
  items_a <- check_labels(labels_a, "labels_a", fn)
  items_b <- check_labels(labels_b, "labels_b", fn)
  check_same_length(items_a, items_b, fn)
  code <- if (coded) function(x) as_codes(x, fn) else identity
  list(a = codes_of(labels_a, code, fn), b = codes_of(labels_b, code, fn))
}

codes_of <- function(x, code, fn) {
  if (is.data.frame(x)) combine_columns(x, fn) else code(x)
}

# The number of labels as stored: a length() method of the label vector's
# class cannot change what the native code reads.
label_count <- function(x, fn) {
  native(fn, .Call(`_kelto_label_count`, x))
}

# Integer vectors and factors are already codes and come back as they are.
# Other atomic vectors are numbered natively by value, 1, 2, ... in order of
# first appearance as match(x, unique(x)) would: 1.5 apart from 1.7, 0 equal
# to -0, NA equal to NA and apart from NaN, strings equal whatever their
# declared encoding, and bit64::integer64 ids by their 64-bit value.
as_codes <- function(x, fn) {
  native(fn, .Call(`_kelto_label_codes`, x))
}
