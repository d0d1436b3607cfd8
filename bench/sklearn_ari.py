"""Times scikit-learn's adjusted_rand_score on labels written by bench/metrics.R.

Usage: python3 bench/sklearn_ari.py LABELS_A LABELS_B ITERATIONS
The files hold native-endian 32-bit integers. Prints the index and the
median time in seconds of ITERATIONS calls, on one line.
"""
import statistics
import sys
import time

import numpy as np
from sklearn.metrics import adjusted_rand_score

labels_a = np.fromfile(sys.argv[1], dtype=np.int32)
labels_b = np.fromfile(sys.argv[2], dtype=np.int32)
iterations = int(sys.argv[3])
seconds = []
for _ in range(iterations):
    start = time.perf_counter()
    index = adjusted_rand_score(labels_b, labels_a)
    seconds.append(time.perf_counter() - start)
print(repr(index), statistics.median(seconds))
