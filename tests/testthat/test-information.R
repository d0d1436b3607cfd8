# Information measures. The small fixtures are worked out by hand; the
# degenerate cases and the real clusterings take scikit-learn's and
# aricode's values, written here as literals by
# bench/information_reference.R (see helper-information.R for the cases).

information_names <- c(
  "entropy_a", "entropy_b", "mutual_info", "nmi", "ami", "vi", "nvi", "nid",
  "homogeneity", "completeness", "v_measure"
)

# Made by bench/information_reference.R (scikit-learn 1.2.1, aricode 1.1.0).
reference_scores <- list(
  iris_average_species = c(mutual_info = 0.87447519234145521, nmi = 0.80569369121533585, ami = 0.80322873709354337, homogeneity = 0.79598162278124118, completeness = 0.81564568824070571, v_measure = 0.80569369121533596, vi = 0.42178820214247859, nvi = 0.32538772901968749, nid = 0.20401837721875826),
  mtcars_complete_cyl = c(mutual_info = 0.80665975508933663, nmi = 0.67274990258117928, ami = 0.63901488256450945, homogeneity = 0.7601363859926239, completeness = 0.60338392990447909, v_measure = 0.67274990258117928, vi = 0.78477747056967662, nvi = 0.4931249928784972, nid = 0.39661607009552036),
  faithful_ward_long = c(mutual_info = 0.58739020176170453, nmi = 0.54394447601261364, ami = 0.54076864929461788, homogeneity = 0.90166963298862823, completeness = 0.38943961016882928, v_measure = 0.54394447601261375, vi = 0.98496283375540283, nvi = 0.62642600707764939, nid = 0.61056038983117089),
  random_300_40 = c(mutual_info = 1.0968442280516806, nmi = 0.23440697660122925, ami = -0.0028498748468662139, homogeneity = 0.29756358461201371, completeness = 0.19336588758274526, v_measure = 0.23440697660122925, vi = 7.1647721490826424, nvi = 0.86723612208775325, nid = 0.80663411241725491),
  large_clusters_4_5 = c(mutual_info = 0.64804698203885325, nmi = 0.44461484479692037, ami = 0.44459197982522014, homogeneity = 0.42388847825895692, completeness = 0.46747227602264546, v_measure = 0.44461484479692032, vi = 1.6189998058338713, nvi = 0.71414485774819547, nid = 0.5761115217410423),
  nested = c(mutual_info = 2.3025850929940459, nmi = 0.86917597935218727, ami = 0.79808199063180518, homogeneity = 1, completeness = 0.76862178684024085, v_measure = 0.86917597935218716, vi = 0.6931471805599454, nvi = 0.23137821315975915, nid = 0.23137821315975915) 
)
degenerate_scores <- list(
  no_item = c(mutual_info = NaN, nmi = 1, ami = 1, homogeneity = 1, completeness = 1, v_measure = 1),
  one_item = c(mutual_info = 0, nmi = 1, ami = 1, homogeneity = 1, completeness = 1, v_measure = 1),
  one_cluster_each = c(mutual_info = 0, nmi = 1, ami = 1, homogeneity = 1, completeness = 1, v_measure = 1),
  one_cluster_a = c(mutual_info = 0, nmi = 0, ami = 0, homogeneity = 0, completeness = 1, v_measure = 0),
  one_cluster_b = c(mutual_info = 0, nmi = 0, ami = 0, homogeneity = 1, completeness = 0, v_measure = 0),
  alone_each = c(mutual_info = 1.3862943611198906, nmi = 1, ami = 0, homogeneity = 1, completeness = 1, v_measure = 1),
  alone_a_one_cluster_b = c(mutual_info = 0, nmi = 0, ami = 0, homogeneity = 1, completeness = 0, v_measure = 0),
  one_cluster_a_alone_b = c(mutual_info = 0, nmi = 0, ami = 0, homogeneity = 0, completeness = 1, v_measure = 0),
  two_items_apart = c(mutual_info = 0.69314718055994529, nmi = 1, ami = 0, homogeneity = 1, completeness = 1, v_measure = 1),
  independent = c(mutual_info = 0, nmi = 0, ami = -0.49999999999999944, homogeneity = 0, completeness = 0, v_measure = 0) 
)

test_that("the formulas on hand-worked cases", {
  l2 <- log(2)
  l3 <- log(3)
  # a = {1, 2}, {3, 4}; b = {1, 2, 3}, {4}. H(a, b) = 1.5 log 2. Every
  # labelling with these cluster sizes has the same table up to the order of
  # its labels, so E[MI] = MI and the AMI is 0.
  mi <- 1.5 * l2 - 0.75 * l3
  h_b <- 2 * l2 - 0.75 * l3
  small <- c(
    entropy_a = l2, entropy_b = h_b, mutual_info = mi, nmi = mi / ((l2 + h_b) / 2), ami = 0,
    vi = 0.75 * l3, nvi = 1 - mi / (1.5 * l2), nid = 1 - mi / l2,
    homogeneity = mi / h_b, completeness = mi / l2, v_measure = 2 * mi / (l2 + h_b)
  )
  # a = {1, 2}, {3, 4}; b = {1, 3}, {2, 4}: independent. E[MI] = 4 pairs of
  # clusters x P(n = 2) (2 / 4) log 2 = 4 / 6 x log(2) / 2 = log(2) / 3, so
  # AMI = (0 - log 2 / 3) / (log 2 - log 2 / 3) = -1 / 2.
  crossed <- c(
    entropy_a = l2, entropy_b = l2, mutual_info = 0, nmi = 0, ami = -1 / 2,
    vi = 2 * l2, nvi = 1, nid = 1, homogeneity = 0, completeness = 0, v_measure = 0
  )
  # a splits each cluster of b in two: MI = H(b), homogeneity 1, VI = log 2.
  nested <- c(
    entropy_a = log(4), entropy_b = l2, mutual_info = l2, nmi = l2 / (1.5 * l2),
    vi = l2, nvi = 1 - 1 / 2, nid = 1 - 1 / 2, homogeneity = 1, completeness = 1 / 2,
    v_measure = 2 / 3
  )
  expect_equal(unclass(information_metrics(c(1, 1, 2, 2), c(5, 5, 5, 7))), small, tolerance = 1e-14)
  expect_equal(unclass(information_metrics(c(1, 1, 2, 2), c(1, 2, 1, 2))), crossed, tolerance = 1e-14)
  got <- unclass(information_metrics(c(1, 2, 3, 4), c(1, 1, 2, 2)))
  expect_equal(got[names(nested)], nested, tolerance = 1e-14)
  # Swapping the labellings swaps the entropies and homogeneity with
  # completeness, and leaves the symmetric scores as they are.
  swapped <- unclass(information_metrics(c(1, 1, 2, 2), c(1, 2, 3, 4)))
  expect_equal(swapped[c("entropy_a", "entropy_b", "homogeneity", "completeness")],
    setNames(got[c("entropy_b", "entropy_a", "completeness", "homogeneity")], names(swapped)[c(1, 2, 9, 10)]),
    tolerance = 1e-15
  )
  symmetric <- c("mutual_info", "nmi", "ami", "vi", "nvi", "nid", "v_measure")
  expect_equal(swapped[symmetric], got[symmetric], tolerance = 1e-15)
})

# Compares the scores of each case with its literal, and returns them.
expect_scores <- function(cases, scores) {
  expect_setequal(names(scores), names(cases))
  lapply(stats::setNames(nm = names(cases)), function(name) {
    got <- unclass(information_metrics(cases[[name]]$a, cases[[name]]$b))
    expect_equal(got[names(scores[[name]])], scores[[name]], tolerance = 1e-10, label = name)
    got
  })
}

test_that("degenerate cases take scikit-learn's values", {
  expected <- degenerate_scores
  # scikit-learn refuses the mutual information of no item; it is 0.
  expected$no_item[["mutual_info"]] <- 0
  # With every item alone on both sides the AMI is 0 / 0; scikit-learn's 0
  # for 2 and 4 items (1 for 3 and from 5 on) comes from how MI and E[MI]
  # round. Equal labellings score 1.
  expected$alone_each[["ami"]] <- 1
  expected$two_items_apart[["ami"]] <- 1
  for (got in expect_scores(degenerate_cases(), expected)) {
    # Equal partitions are at distance 0, and one cluster is at distance 1
    # from any split.
    h <- got[c("entropy_a", "entropy_b")]
    if (all(h == 0)) expect_equal(got[c("vi", "nvi", "nid")], c(vi = 0, nvi = 0, nid = 0))
    if (any(h == 0) && any(h > 0)) expect_equal(got[c("nvi", "nid")], c(nvi = 1, nid = 1))
  }
})

test_that("every item alone on both sides scores 1 however MI and E[MI] round", {
  for (n in c(2:40, 1000, 12345)) {
    expect_identical(information_metrics(seq_len(n), rev(seq_len(n)))[["ami"]], 1, label = n)
  }
})

test_that("real clusterings agree with scikit-learn and aricode to 1e-10", {
  expect_scores(reference_cases(), reference_scores)
})

test_that("the scores do not depend on how the labels are written", {
  case <- reference_cases()$mtcars_complete_cyl
  expected <- information_metrics(case$a, case$b)
  expect_equal(tolerance = 1e-14, information_metrics(letters[case$a], factor(case$b, levels = c(8, 6, 4))), expected)
  expect_equal(tolerance = 1e-14, information_metrics(data.frame(x = case$a, y = 1), as.double(case$b) + 0.5), expected)
  # Missing labels: as a label, each alone, or left out.
  a <- c(1, 1, NA, 2, 2, NA, 3)
  b <- c(1, 1, 1, NA, 2, 2, 2)
  expect_equal(tolerance = 1e-14, information_metrics(a, b), information_metrics(c(1, 1, 9, 2, 2, 9, 3), c(1, 1, 1, 9, 2, 2, 2)))
  expect_equal(tolerance = 1e-14, information_metrics(a, b, na = "singleton"), information_metrics(c(1, 1, 7, 2, 2, 8, 3), c(1, 1, 1, 9, 2, 2, 2)))
  kept <- !is.na(a) & !is.na(b)
  expect_equal(tolerance = 1e-14, information_metrics(a, b, na = "drop"), information_metrics(a[kept], b[kept]))
})

test_that("the result prints as a vector of scores and is one row of a data frame", {
  scores <- information_metrics(c(1, 1, 2, 2, 3), c(1, 1, 1, 2, 2))
  expect_s3_class(scores, "kelto_information_metrics")
  expect_identical(names(scores), information_names)
  expect_type(scores, "double")
  expect_snapshot(print(scores))
  expect_identical(format(scores)[["ami"]], formatC(scores[["ami"]], digits = 6, format = "f"))
  frame <- as.data.frame(scores)
  expect_identical(dim(frame), c(1L, 11L))
  expect_identical(names(frame), information_names)
  expect_identical(unlist(frame), unclass(scores))
})

test_that("bad arguments are refused with kelto's classed errors", {
  cases <- list(
    labels = quote(information_metrics(list(1, 2), 1:2)),
    lengths = quote(information_metrics(1:3, 1:2)),
    na = quote(information_metrics(1:3, 1:3, na = "keep"))
  )
  for (what in names(cases)) {
    error <- expect_error(eval(cases[[what]]), class = paste0("kelto_error_", what))
    expect_identical(conditionCall(error), quote(information_metrics()))
  }
})

test_that("the native sums check the counts they are given", {
  sums <- function(cells, a, b) .Call(kelto:::`_kelto_information_of_counts`, cells, a, b)
  expect_error(sums(c(2, 2), c(2, 2), 4L), "sizes_b must be a plain double vector")
  expect_error(sums(c(2, -2), c(0, 0), 0), "cells must be a plain double vector of whole numbers")
  expect_error(sums(c(2, 1.5), c(3.5), 3.5), "whole numbers")
  expect_error(sums(c(2, NA), 2, 2), "whole numbers")
  expect_error(sums(c(2, 2), c(2, 2), c(3, 2)), "add up to the same number of items")
  expect_error(sums(2^53, 2^53, c(2^53, 1)), "at most 2\\^53")
})

test_that("Ctrl-C stops a long expected mutual information within half a second", {
  skip_on_cran()
  skip_on_os("windows")
  # 4,000 distinct sizes a side: 1.6 x 10^7 pairs of sizes, about 10
  # seconds on one thread, polled between the sizes of a.
  for (threads in c(1, 4)) {
    result <- interrupt_listing(".Call(kelto:::`_kelto_information_of_counts`, sizes, sizes, sizes)",
      threads = threads, setup = "sizes <- as.double(1:4000)"
    )
    expect_true(any(grepl("^interrupted", result$output)), label = paste(result$output, collapse = "\n"))
    expect_true(any(grepl("^after 2", result$output)))
    expect_lt(result$seconds, 0.5)
  }
})
