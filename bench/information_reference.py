# scikit-learn's information scores of the labellings that
# bench/information_reference.R writes, one case a line: its name, the
# labels of a and those of b, each a comma-separated list, tab-separated.
# Prints one line a case: the name and mutual_info_score,
# normalized_mutual_info_score, adjusted_mutual_info_score,
# homogeneity_score, completeness_score and v_measure_score, with labels_b
# as labels_true and labels_a as labels_pred.
import sys

from sklearn import metrics

SCORES = [
    metrics.mutual_info_score,
    metrics.normalized_mutual_info_score,
    metrics.adjusted_mutual_info_score,
    metrics.homogeneity_score,
    metrics.completeness_score,
    metrics.v_measure_score,
]

for line in sys.stdin:
    name, a, b = line.rstrip("\n").split("\t")
    labels_a = [int(x) for x in a.split(",")] if a else []
    labels_b = [int(x) for x in b.split(",")] if b else []
    values = []
    for score in SCORES:
        try:
            values.append(repr(float(score(labels_b, labels_a))))
        except ValueError:
            values.append("nan")
    print(name, *values, sep="\t")
