# Turns two label vectors into integer codes under which two items share a
# code exactly when their labels are identical. Unless `coded`, atomic
# vectors are only checked and come back as they are, for native code that
# codes them itself.
label_codes <- function(labels_a, labels_b, coded = TRUE) {
  items_a <- check_labels(labels_a, "labels_a")
  items_b <- check_labels(labels_b, "labels_b")
  if (items_a != items_b) {
    stop(
      sprintf(
        "`labels_a` and `labels_b` must have the same length, one label per item: `labels_a` has %s, `labels_b` has %s.",
        count_text(items_a), count_text(items_b)
      ),
      call. = FALSE
    )
  }
  code <- if (coded) as_codes else identity
  list(a = codes_of(labels_a, code), b = codes_of(labels_b, code))
}

codes_of <- function(x, code = as_codes) {
  if (is.data.frame(x)) combine_columns(x) else code(x)
}

# Returns the number of labels.
check_labels <- function(x, arg) {
  if (is.data.frame(x)) {
    return(check_columns(x, arg))
  }
  if (is.null(x) || !is.atomic(x)) {
    stop(
      sprintf(
        "`%s` must be an atomic vector of labels (integer, factor, double, character, logical, complex or raw), not %s.",
        arg, describe(x)
      ),
      call. = FALSE
    )
  }
  items <- label_count(x)
  if (items > .Machine$integer.max) {
    stop(
      sprintf(
        "`%s` has %s; at most %s labels are supported.",
        arg, count_text(items), format(.Machine$integer.max, big.mark = ",")
      ),
      call. = FALSE
    )
  }
  items
}

# The number of labels as stored: a length() method of the label vector's
# class cannot change what the native code reads.
label_count <- function(x) {
  .Call(`_kelto_label_count`, x)
}

check_flag <- function(x, arg) {
  if (!is.logical(x) || length(x) != 1 || is.na(x)) {
    stop(
      sprintf("`%s` must be TRUE or FALSE, not %s.", arg, describe(x)),
      call. = FALSE
    )
  }
}

# Integer vectors and factors are already codes and come back as they are.
# Other atomic vectors are numbered natively by value, 1, 2, ... in order of
# first appearance as match(x, unique(x)) would: 1.5 apart from 1.7, 0 equal
# to -0, NA equal to NA and apart from NaN, strings equal whatever their
# declared encoding, and bit64::integer64 ids by their 64-bit value.
as_codes <- function(x) {
  .Call(`_kelto_label_codes`, x)
}

describe <- function(x) {
  if (is.null(x)) {
    return("NULL")
  }
  what <- sprintf("an object of type \"%s\"", typeof(x))
  if (is.object(x)) {
    what <- sprintf("%s and class \"%s\"", what, paste(class(x), collapse = "/"))
  } else if (is.atomic(x)) {
    what <- sprintf("%s of length %s", what, length(x))
  }
  what
}

count_text <- function(n) {
  sprintf("%s %s", format(n, big.mark = ",", scientific = FALSE), if (n == 1) "element" else "elements")
}
