# Missing labels. Under na = "label" NA is an ordinary label (and NaN
# another one); under "singleton" every item whose label is NA or NaN is a
# label of its own; under "drop" every pair that involves an item with NA or
# NaN in either labelling is left out.

na_modes <- c("label", "singleton", "drop")

# Integer codes of both labellings with missing labels treated as `na` says.
# `kept` holds the positions of the items left once missing labels are
# dropped, NULL when every item counts. For a `listing`, dropped items are
# kept as labels of their own in both labellings instead: none of their
# pairs is listed, and the listed positions are those of the items as given.
# When `native`, atomic labels with NA as a label are only checked, and left
# for the native code to code as label_codes() would, without an R vector.
# Coded labels come without attributes: factors and classed integer vectors
# are used by their codes alone, whatever their levels or methods say.
# `fn` is the user-level function, for its errors.
prepared_labels <- function(labels_a, labels_b, na, fn, listing = FALSE, native = FALSE) {
  check_na_mode(na, fn)
  left_to_native <- native && na == "label"
  codes <- label_codes(labels_a, labels_b, fn, coded = !left_to_native)
  if (!left_to_native) {
    attributes(codes$a) <- NULL
    attributes(codes$b) <- NULL
  }
  if (na == "label") {
    return(list(a = codes$a, b = codes$b, kept = NULL))
  }
  missing_a <- missing_labels(labels_a)
  missing_b <- missing_labels(labels_b)
  if (na == "singleton") {
    return(list(
      a = singleton_codes(codes$a, missing_a),
      b = singleton_codes(codes$b, missing_b),
      kept = NULL
    ))
  }
  dropped <- missing_a | missing_b
  if (!any(dropped)) {
    return(list(a = codes$a, b = codes$b, kept = NULL))
  }
  if (listing) {
    return(list(a = singleton_codes(codes$a, dropped), b = singleton_codes(codes$b, dropped), kept = NULL))
  }
  kept <- which(!dropped)
  list(a = codes$a[kept], b = codes$b[kept], kept = kept)
}

# NA and NaN alike; for a data frame, NA or NaN in any column.
missing_labels <- function(labels) {
  if (is.data.frame(labels)) {
    return(Reduce(`|`, lapply(labels, is.na)))
  }
  is.na(labels)
}

# Gives every missing label a code of its own that no other item carries.
singleton_codes <- function(codes, missing) {
  count <- sum(missing)
  if (count == 0) {
    return(codes)
  }
  present <- codes[!missing]
  used <- if (length(present) > 0) range(present) else c(0L, 0L)
  if (used[2] <= .Machine$integer.max - count) {
    codes[missing] <- used[2] + seq_len(count)
  } else if (used[1] > count - .Machine$integer.max) {
    codes[missing] <- used[1] - seq_len(count)
  } else {
    # The codes span the whole integer range: number the labels densely.
    codes[!missing] <- match(present, unique(present))
    codes[missing] <- length(unique(present)) + seq_len(count)
  }
  codes
}
