#' How much two labellings tell about each other: information measures
#'
#' Scores `labels_a`, a system's output or a clustering, against `labels_b`,
#' the reference, by the information each labelling carries about the other,
#' in natural logarithms (nats). With n items, a_i items in cluster i of
#' `labels_a`, b_j in cluster j of `labels_b` and n_ij in both:
#'
#' * `entropy_a` = H(a) = -sum_i (a_i / n) log(a_i / n), and `entropy_b` =
#'   H(b) likewise; H(a, b) is the entropy of the cells n_ij;
#' * `mutual_info` = MI = sum_ij (n_ij / n) log(n n_ij / (a_i b_j)) =
#'   H(a) + H(b) - H(a, b);
#' * `nmi`, the normalized mutual information of Strehl and Ghosh (2002) with
#'   the arithmetic mean: MI / ((H(a) + H(b)) / 2);
#' * `ami`, the adjusted mutual information of Vinh, Epps and Bailey (2010):
#'   (MI - E\[MI\]) / ((H(a) + H(b)) / 2 - E\[MI\]), where E\[MI\] is the
#'   mutual information expected of two random labellings with the same
#'   cluster sizes (the permutation model); 1 for identical labellings, near
#'   0 for unrelated ones, negative below chance;
#' * `vi`, the variation of information of Meila (2007): H(a) + H(b) - 2 MI,
#'   a distance between partitions, 0 when they are equal;
#' * `nvi` = 1 - MI / H(a, b) and `nid` = 1 - MI / max(H(a), H(b)), the
#'   normalized variation of information and information distance, as the
#'   CRAN package aricode defines them;
#' * `homogeneity` = MI / H(b): 1 when each cluster of `labels_a` holds items
#'   of one reference label only; `completeness` = MI / H(a): 1 when the
#'   items of each reference label share one cluster; `v_measure`, their
#'   harmonic mean (Rosenberg and Hirschberg, 2007).
#'
#' `labels_b` plays the part of scikit-learn's `labels_true` and `labels_a`
#' that of `labels_pred`: `mutual_info`, `nmi`, `ami`, `homogeneity`,
#' `completeness` and `v_measure` are the values of its `mutual_info_score()`,
#' `normalized_mutual_info_score()`, `adjusted_mutual_info_score()`,
#' `homogeneity_score()`, `completeness_score()` and `v_measure_score()`, also
#' where a formula has no value. With no item, or a single cluster on both
#' sides, `nmi` and `ami` are 1; otherwise `nmi` is 0 when MI is 0. When both
#' labellings put every item (two or more) in a cluster of its own, the AMI
#' is 0 / 0, since E\[MI\] is MI and the mean entropy: `ami` is then 1, as
#' for other equal labellings, where scikit-learn gives 1 or 0 depending on
#' how MI and E\[MI\] round (0 for 2 and 4 items, 1 for 3 and from 5 on).
#' `homogeneity` is 1 when H(b) is 0, `completeness` 1 when H(a) is 0, and
#' `v_measure` 0 when both are 0. `nvi` and `nid` are 0 when their
#' denominator is 0 (a single cluster on both sides, or no item): the
#' labellings are then equal.
#'
#' E\[MI\] is a sum over every pair of a cluster of `labels_a` and one of
#' `labels_b`, but it depends on their sizes alone, so kelto sums it over the
#' pairs of *distinct* sizes, weighted by how many clusters have them, and
#' computes each term, a hypergeometric expectation, from its mode outwards
#' until what is left cannot change the result. Its cost grows with the
#' distinct cluster sizes of `labels_a` times those of `labels_b` times the
#' spread of each term (about the square root of the expected overlap of the
#' two clusters), not with the number of clusters: a few milliseconds for
#' 10^7 items in 10^6 clusters a side, whose sizes are few. Labellings with
#' thousands of distinct sizes on both sides take longer (4,000 a side, 1.6
#' x 10^7 pairs of sizes, about 10 seconds on one thread); the work runs on
#' the threads of [set_threads()] and stops at Ctrl-C. The terms are
#' computed without factorials, so the result is accurate to double
#' precision for 10^8 items and more. The entropies and MI are sums of
#' positive terms with compensated summation. Counting the cells takes time
#' linear in the number of items.
#'
#' `labels_a` may also be the cells of [label_cells()] or
#' [as_label_cells()], with `labels_b` missing.
#' `na` is then the mode the cells were counted with; another is refused.
#'
#' @inheritParams gs_pairs
#' @return A named double vector of class `kelto_information_metrics`:
#'   `entropy_a`, `entropy_b`, `mutual_info`, `nmi`, `ami`, `vi`, `nvi`,
#'   `nid`, `homogeneity`, `completeness`, `v_measure`. `as.data.frame()`
#'   gives it as a data frame of one row with these columns.
#' @references
#' Meila, M. (2007). Comparing clusterings: an information based distance.
#' *Journal of Multivariate Analysis*, 98(5), 873-895.
#'
#' Rosenberg, A. and Hirschberg, J. (2007). V-measure: a conditional
#' entropy-based external cluster evaluation measure. *Proceedings of
#' EMNLP-CoNLL 2007*, 410-420.
#'
#' Strehl, A. and Ghosh, J. (2002). Cluster ensembles: a knowledge reuse
#' framework for combining multiple partitions. *Journal of Machine Learning
#' Research*, 3, 583-617.
#'
#' Vinh, N. X., Epps, J. and Bailey, J. (2010). Information theoretic
#' measures for clusterings comparison: variants, properties, normalization
#' and correction for chance. *Journal of Machine Learning Research*, 11,
#' 2837-2854.
#' @seealso [pair_metrics()] for the scores over pairs of items.
#' @export
#' @examples
#' # A system's output against the gold standard
#' information_metrics(c(1, 1, 2, 2), c(5, 5, 5, 7))
#'
#' # Hierarchical clusters of the iris flowers against their species
#' clusters <- cutree(hclust(dist(iris[1:4]), "average"), k = 3)
#' scores <- information_metrics(clusters, iris$Species)
#' scores
#' scores[["ami"]]
#' as.data.frame(scores)
information_metrics <- function(labels_a, labels_b, na = "label") {
  fn <- "information_metrics"
  scores <- if (missing(labels_b)) {
    counts <- contingency_counts(cells_argument(labels_a, fn, if (!missing(na)) na), fn = fn)
    sums <- native(fn, .Call(`_kelto_information_of_counts`, counts$cells, counts$a, counts$b))
    information_scores(sums, sum(counts$a > 0), sum(counts$b > 0), sum(counts$a))
  } else {
    labels <- prepared_labels(labels_a, labels_b, na, fn, native = TRUE)
    sums <- native(fn, .Call(`_kelto_information_of_labels`, labels$a, labels$b))
    information_scores(sums, sums[["labels_a"]], sums[["labels_b"]], sums[["items"]])
  }
  structure(scores, class = "kelto_information_metrics")
}

# The scores from the sums of the native code, with scikit-learn's values
# where a formula has none.
information_scores <- function(sums, clusters_a, clusters_b, items) {
  h_a <- sums[["entropy_a"]]
  h_b <- sums[["entropy_b"]]
  mi <- sums[["mutual_info"]]
  mean_h <- (h_a + h_b) / 2
  # No item, or one cluster a side: the labellings are equal.
  unsplit <- clusters_a == clusters_b && clusters_a <= 1
  # Every item alone on both sides: MI, E[MI] and both entropies are all
  # log(n), and the AMI is 0 / 0. The labellings are equal, so it is 1, as
  # nmi and v_measure are; scikit-learn gives 1 or 0 as the rounding of MI
  # and E[MI] falls.
  all_alone <- clusters_a == items && clusters_b == items
  homogeneity <- if (h_b == 0) 1 else mi / h_b
  completeness <- if (h_a == 0) 1 else mi / h_a
  c(
    entropy_a = h_a,
    entropy_b = h_b,
    mutual_info = mi,
    nmi = if (unsplit) 1 else if (mi == 0) 0 else mi / mean_h,
    ami = if (unsplit) 1 else if (all_alone) 1 else adjusted_mutual_info(mi, sums[["expected_mutual_info"]], mean_h),
    vi = max(0, h_a + h_b - 2 * mi),
    nvi = if (sums[["joint_entropy"]] == 0) 0 else 1 - mi / sums[["joint_entropy"]],
    nid = if (max(h_a, h_b) == 0) 0 else 1 - mi / max(h_a, h_b),
    homogeneity = homogeneity,
    completeness = completeness,
    v_measure = if (homogeneity + completeness == 0) 0 else 2 * homogeneity * completeness / (homogeneity + completeness)
  )
}

adjusted_mutual_info <- function(mi, expected, mean_h) {
  # E[MI] never exceeds the mean entropy, but may come out a rounding above
  # it; the denominator keeps its sign and stays clear of 0.
  denominator <- mean_h - expected
  epsilon <- .Machine$double.eps
  denominator <- if (denominator < 0) min(denominator, -epsilon) else max(denominator, epsilon)
  (mi - expected) / denominator
}

#' @export
format.kelto_information_metrics <- function(x, digits = 6, ...) {
  formatC(unclass(x), digits = digits, format = "f", ...)
}

#' @export
print.kelto_information_metrics <- function(x, digits = 6, ...) {
  print(format(x, digits = digits), quote = FALSE)
  invisible(x)
}

#' @export
as.data.frame.kelto_information_metrics <- function(x, row.names = NULL, optional = FALSE, ...) {
  as.data.frame(as.list(unclass(x)), row.names = row.names, optional = optional, ...)
}
