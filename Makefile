# Developer commands. `make demo` and `make test` do all the set-up they need.
R ?= R
RSCRIPT ?= Rscript
LIB := $(CURDIR)/build/lib
WITH_LIB := R_LIBS="$(LIB)$${R_LIBS:+:$$R_LIBS}"
CORE := $(filter-out src/init.cpp src/r_%.cpp src/unwind_protected.cpp,$(wildcard src/*.cpp))
NATIVE := build/native
NATIVE_FLAGS := -std=c++17 -pthread -O2 -g -Wall -Wextra -pedantic -Werror -Isrc

.PHONY: all deps install demo test native-test check check-cran check-warnings check-valgrind \
	check-sanitizers check-exits stress bench docs clean-objects clean

all: test

deps:
	$(RSCRIPT) tools/install-deps.R Rcpp testthat

install: deps
	mkdir -p $(LIB)
	$(R) CMD INSTALL --preclean --no-multiarch --library=$(LIB) .

demo: install
	$(WITH_LIB) $(RSCRIPT) tools/demo.R

test: install
	$(WITH_LIB) $(RSCRIPT) tools/run-tests.R

# The core on its own: group order proved against libstdc++'s map, rows
# against the pair-by-pair algorithm, and the same rows with libc++ and
# under AddressSanitizer and UndefinedBehaviorSanitizer.
native-test: $(NATIVE)/checks-gcc $(NATIVE)/checks-libcxx $(NATIVE)/checks-sanitized \
	  $(NATIVE)/key-index-checks
	$(NATIVE)/key-index-checks
	$(NATIVE)/checks-gcc | tee $(NATIVE)/gcc.out
	$(NATIVE)/checks-libcxx | tee $(NATIVE)/libcxx.out
	$(NATIVE)/checks-sanitized 1000
	@gcc_digest=$$(grep digest $(NATIVE)/gcc.out); libcxx_digest=$$(grep digest $(NATIVE)/libcxx.out); \
	if [ "$$gcc_digest" = "$$libcxx_digest" ]; then echo "libstdc++ and libc++ give the same rows"; \
	else echo "libstdc++ and libc++ rows differ"; exit 1; fi

$(NATIVE)/checks-gcc: tests/native/core_checks.cpp $(CORE) src/*.h
	mkdir -p $(NATIVE)
	g++ $(NATIVE_FLAGS) tests/native/core_checks.cpp $(CORE) -o $@

$(NATIVE)/checks-libcxx: tests/native/core_checks.cpp $(CORE) src/*.h
	mkdir -p $(NATIVE)
	clang++ -stdlib=libc++ $(NATIVE_FLAGS) tests/native/core_checks.cpp $(CORE) -o $@

$(NATIVE)/checks-sanitized: tests/native/core_checks.cpp $(CORE) src/*.h
	mkdir -p $(NATIVE)
	g++ $(NATIVE_FLAGS) -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer \
	  tests/native/core_checks.cpp $(CORE) -o $@

# Numbering of 64-bit keys against std::unordered_map, under the sanitizers.
$(NATIVE)/key-index-checks: tests/native/key_index_checks.cpp tests/native/expect.h src/key_index.cpp \
  src/key_index.h src/prefetch.h
	mkdir -p $(NATIVE)
	g++ $(NATIVE_FLAGS) -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer \
	  tests/native/key_index_checks.cpp src/key_index.cpp -o $@

# The checks a CRAN package passes, and more: R CMD check --as-cran, no
# compiler warning in our sources, the test suite under valgrind and under
# the sanitizers, and memory kept in place across non-local exits.
VALGRIND := valgrind --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect \
	--errors-for-leak-kinds=definite,indirect
SANITIZER_LIB := $(CURDIR)/build/sanitizer-lib
SANITIZER_RUNTIME = $(shell gcc -print-file-name=libasan.so) $(shell gcc -print-file-name=libubsan.so)

check: check-cran check-warnings check-valgrind check-sanitizers check-exits

check-cran: deps
	bash tools/cran-check.sh

check-warnings: deps
	bash tools/compiler-warnings.sh

check-valgrind: install
	$(WITH_LIB) $(R) -d "$(VALGRIND) --log-file=build/valgrind-tests.log" --vanilla -s -f tools/run-tests.R
	grep -E "ERROR SUMMARY|definitely lost|indirectly lost" build/valgrind-tests.log

# R itself is not built with the sanitizers, so their runtimes are preloaded;
# R frees little at exit, so leaks are left to valgrind.
check-sanitizers: deps
	mkdir -p $(SANITIZER_LIB)
	R_MAKEVARS_USER=$(CURDIR)/tools/sanitizers.mk $(R) CMD INSTALL --preclean --no-test-load \
	  --library=$(SANITIZER_LIB) .
	$(MAKE) clean-objects
	LD_PRELOAD="$(SANITIZER_RUNTIME)" ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  R_LIBS="$(SANITIZER_LIB)$${R_LIBS:+:$$R_LIBS}" $(RSCRIPT) tools/run-tests.R

check-exits: install
	$(WITH_LIB) R_MAX_VSIZE=1Gb $(RSCRIPT) tools/nonlocal-exits.R 10000
	$(WITH_LIB) R_MAX_VSIZE=1Gb $(R) -d "$(VALGRIND) --log-file=build/valgrind-exits.log" --vanilla -s \
	  -f tools/nonlocal-exits.R --args 200
	grep -E "ERROR SUMMARY|definitely lost|indirectly lost" build/valgrind-exits.log

# Random cases against the reference of the test suite: make stress CASES=100000 SEED=1
CASES ?= 100000
SEED ?=
stress: install
	$(WITH_LIB) $(RSCRIPT) tools/stress.R $(CASES) $(SEED)

bench: install
	$(RSCRIPT) tools/install-deps.R bench data.table
	$(WITH_LIB) $(RSCRIPT) bench/pairs.R

# pair_counts() and gs_pairs() on 10^7 character and double labels against
# the same labels as integers.
.PHONY: bench-labels
bench-labels: install
	$(RSCRIPT) tools/install-deps.R bench
	$(WITH_LIB) $(RSCRIPT) bench/labels.R

# Regenerates man/ and NAMESPACE from the roxygen comments.
docs:
	$(RSCRIPT) tools/install-deps.R roxygen2
	$(RSCRIPT) -e 'roxygen2::roxygenise(load_code = "source")'

clean-objects:
	rm -f src/*.o src/*.so

clean: clean-objects
	rm -rf build kelto_*.tar.gz kelto.Rcheck
