"""Times scikit-learn's adjusted_rand_score on labels written by bench/metrics.R.

Usage: python3 bench/sklearn_ari.py LABELS_A LABELS_B ITERATIONS [SCORE]
The files hold native-endian 32-bit integers. Prints the index and the
median time in seconds of ITERATIONS calls, on one line. SCORE names
another score of sklearn.metrics with the same arguments, such as
adjusted_mutual_info_score (bench/information.R).
"""
import statistics
import sys
import time

import numpy as np
from sklearn import metrics

labels_a = np.fromfile(sys.argv[1], dtype=np.int32)
labels_b = np.fromfile(sys.argv[2], dtype=np.int32)
iterations = int(sys.argv[3])
score = getattr(metrics, sys.argv[4] if len(sys.argv) > 4 else "adjusted_rand_score")
seconds = []
for _ in range(iterations):
    start = time.perf_counter()
    index = score(labels_b, labels_a)
    seconds.append(time.perf_counter() - start)
print(repr(index), statistics.median(seconds))
