# Developer commands. `make demo` and `make test` do all the set-up they need.
# A build prints one line and keeps its full output in build/*.log, shown when
# it fails; `make V=1 ...` shows the commands as well.
R ?= R
RSCRIPT ?= Rscript
# Compile jobs for R CMD INSTALL and the native checks: one a core, or JOBS=n.
ifndef JOBS
JOBS := $(shell nproc 2>/dev/null || echo 2)
endif
export JOBS
Q := $(if $(V),,@)
LOGGED := bash tools/logged.sh
# R CMD INSTALL runs make in src/; its MAKEFLAGS are set here rather than
# inherited, so that variables given to this make stay out of the package build.
PARALLEL := MAKEFLAGS=-j$(JOBS)

LIB := $(CURDIR)/build/lib
WITH_LIB := R_LIBS="$(LIB)$${R_LIBS:+:$$R_LIBS}"
# What R CMD INSTALL builds from: kelto is reinstalled when one of them changes.
PACKAGE_SOURCES := DESCRIPTION NAMESPACE $(wildcard R/*.R src/*.cpp src/*.h src/Makevars* data/*.rda)
INSTALLED := build/kelto.installed

# The core is every source but the R binding; the native checks build it
# without R, so a new core file needs no edit here.
BINDING := src/init.cpp src/unwind_protected.cpp $(wildcard src/r_*.cpp)
CORE := $(filter-out $(BINDING),$(wildcard src/*.cpp))
NATIVE := build/native
NATIVE_FLAGS := -std=c++17 -pthread -O2 -g -Wall -Wextra -pedantic -Werror -Isrc -MMD -MP
NATIVE_CONFIGS := gcc libcxx sanitized
NATIVE_CXX_gcc := g++
NATIVE_CXX_libcxx := clang++ -stdlib=libc++
NATIVE_CXX_sanitized := g++ -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer

FORMATTED := $(wildcard src/*.h src/*.cpp tests/native/*.cpp bench/*.cpp tools/*.cpp)
CLANG_FORMAT ?= clang-format

.PHONY: all deps install install-vignettes demo test group-order-fixture native-test native-binaries check check-cran check-warnings \
	check-valgrind check-sanitizers check-exits stress bench bench-agreeing bench-threads bench-scale bench-metrics bench-information bench-labels bench-parts docs format format-check \
	clean-objects clean

all: test

# The package builds (install, the checks) all compile in src/, so they run one
# at a time even under make -j; the native checks compile and run side by side.
ifeq ($(filter native-binaries native-runs,$(MAKECMDGOALS)),)
.NOTPARALLEL:
endif

deps:
	$(Q)$(RSCRIPT) tools/install-deps.R

install: $(INSTALLED)

$(INSTALLED): $(PACKAGE_SOURCES) | deps
	@echo "install: kelto into build/lib, $(JOBS) compile jobs (log: build/install.log)"
	$(Q)mkdir -p $(LIB)
	$(Q)$(PARALLEL) $(LOGGED) build/install.log \
	  $(R) CMD INSTALL --preclean --no-multiarch --library=$(LIB) .
	$(Q)touch $@

# kelto with its vignettes, which only R CMD build makes (with knitr,
# rmarkdown and pandoc): the tarball is built in build/tarball and installed
# into build/lib, which then holds the same build as `make install`.
VIGNETTED := build/kelto.vignettes-installed
install-vignettes: $(VIGNETTED)

$(VIGNETTED): $(PACKAGE_SOURCES) $(wildcard vignettes/*) | deps
	@echo "install-vignettes: kelto with its vignettes into build/lib (log: build/vignettes.log)"
	$(Q)rm -rf build/tarball && mkdir -p build/tarball $(LIB)
	$(Q)$(PARALLEL) $(LOGGED) build/vignettes.log sh -c \
	  'cd build/tarball && $(R) CMD build --no-manual ../.. && \
	   $(R) CMD INSTALL --no-multiarch --library=$(LIB) kelto_*.tar.gz'
	$(Q)touch $(INSTALLED) $@

demo: install-vignettes
	$(Q)$(WITH_LIB) $(RSCRIPT) tools/demo.R

test: install
	$(Q)$(WITH_LIB) $(RSCRIPT) tools/run-tests.R

# The group order of libstdc++'s own map that the test suite compares with;
# rerun when libstdc++ changes its map.
GROUP_ORDER_FIXTURE := tests/testthat/fixtures/group-order.txt.xz
group-order-fixture:
	$(Q)mkdir -p build $(dir $(GROUP_ORDER_FIXTURE))
	$(Q)g++ -std=c++17 -O2 -Wall -Wextra -Isrc tools/group-order-fixture.cpp -o build/group-order-fixture
	$(Q)build/group-order-fixture > build/group-order.txt
	$(Q)xz -9e -c build/group-order.txt > $(GROUP_ORDER_FIXTURE)
	@echo "group-order-fixture: $(GROUP_ORDER_FIXTURE) written from libstdc++'s std::unordered_map"

# The core on its own: group order checked against libstdc++'s own map, rows
# against the pair-by-pair algorithm, and the same with libc++ and under
# AddressSanitizer and UndefinedBehaviorSanitizer. Every program prints a
# digest of the rows, counts or ids it checked, which must be there and be
# the same with libstdc++ and libc++; the sanitized runs check fewer cases.
native-test:
	$(Q)$(MAKE) --no-print-directory $(if $(V),,-s) -j$(JOBS) native-runs
	$(Q)for check in $(NATIVE_CHECKS); do \
	  for config in $(NATIVE_CONFIGS); do cat $(NATIVE)/$$check-$$config.out; done; \
	  gcc_digest=$$(grep digest $(NATIVE)/$$check-gcc.out); \
	  libcxx_digest=$$(grep digest $(NATIVE)/$$check-libcxx.out); \
	  if [ -z "$$gcc_digest" ]; then echo "$$check: no digest from libstdc++"; exit 1; \
	  elif [ -z "$$libcxx_digest" ]; then echo "$$check: no digest from libc++"; exit 1; \
	  elif [ "$$gcc_digest" != "$$libcxx_digest" ]; then \
	    echo "$$check: libstdc++ and libc++ digests differ"; exit 1; \
	  else echo "$$check: libstdc++ and libc++ give the same digest"; fi; \
	done

# Each file of tests/native is a program of its own, linked with the core.
NATIVE_CHECKS := $(basename $(notdir $(wildcard tests/native/*.cpp)))
native-binaries: $(foreach config,$(NATIVE_CONFIGS),$(NATIVE_CHECKS:%=$(NATIVE)/%-$(config)))
# The sanitized runs, the longest, start first.
native-runs: $(foreach config,sanitized gcc libcxx,$(NATIVE_CHECKS:%=$(NATIVE)/%-$(config).out))

# The first argument of a program caps its random cases.
NATIVE_CASES_sanitized := 1000

vpath %.cpp src tests/native

# One object per source and configuration, so that the sources compile side
# by side and a change recompiles only what includes it; the objects are
# kept for the next run. A program runs as soon as it is linked, its output
# kept in a file and shown at once if it fails.
define native_config
$(NATIVE)/$(1)/%.o: %.cpp
	@echo "compile ($(1)): $$<"
	$(Q)mkdir -p $$(@D)
	$(Q)$$(NATIVE_CXX_$(1)) $$(NATIVE_FLAGS) -c $$< -o $$@

$(NATIVE)/%-$(1): $(NATIVE)/$(1)/%.o $$(patsubst %.cpp,$(NATIVE)/$(1)/%.o,$$(notdir $$(CORE)))
	@echo "link ($(1)): $$@"
	$(Q)$$(NATIVE_CXX_$(1)) -pthread $$^ -o $$@

$(NATIVE)/%-$(1).out: $(NATIVE)/%-$(1) native-always
	@echo "run ($(1)): $$*"
	$(Q)$$< $$(NATIVE_CASES_$(1)) > $$@ 2>&1 || { cat $$@; echo "$$*-$(1) failed"; rm -f $$@; exit 1; }

.SECONDARY: $$(patsubst %.cpp,$(NATIVE)/$(1)/%.o,$$(notdir $$(CORE) $$(wildcard tests/native/*.cpp)))

-include $$(wildcard $(NATIVE)/$(1)/*.d)
endef
$(foreach config,$(NATIVE_CONFIGS),$(eval $(call native_config,$(config))))

# Runs are never up to date.
.PHONY: native-runs native-always

# The checks a CRAN package passes, and more: R CMD check --as-cran, no
# compiler warning in kelto's sources (conversions included), the test suite
# under valgrind and under the sanitizers, and memory kept in place across
# non-local exits.
VALGRIND := valgrind --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect \
	--errors-for-leak-kinds=definite,indirect
SANITIZER_LIB := $(CURDIR)/build/sanitizer-lib
SANITIZER_RUNTIME = $(shell gcc -print-file-name=libasan.so) $(shell gcc -print-file-name=libubsan.so)

check: check-cran check-warnings check-valgrind check-sanitizers check-exits

check-cran: deps
	$(Q)$(RSCRIPT) tools/install-deps.R check
	$(Q)$(PARALLEL) $(RSCRIPT) tools/cran-check.R

check-warnings: deps
	$(Q)bash tools/compiler-warnings.sh

# Valgrind runs a process on one core at a time: VALGRIND_JOBS processes (one
# a core, at most 4) run side by side, each taking the next test file that
# none has taken, largest first, so that they end close together.
VALGRIND_JOBS ?= $(shell n=$$(nproc 2>/dev/null || echo 2); [ $$n -gt 4 ] && n=4; echo $$n)

check-valgrind: install
	@echo "check-valgrind: the test suite under valgrind, $(VALGRIND_JOBS) processes (logs: build/valgrind-tests-*.log)"
	$(Q)rm -rf build/valgrind-tests-* && mkdir -p build/valgrind-tests-claims; status=0; pids=; \
	for i in $$(seq 1 $(VALGRIND_JOBS)); do \
	  $(WITH_LIB) $(R) -d "$(VALGRIND) --log-file=build/valgrind-tests-$$i.log" --vanilla -s \
	    -f tools/run-tests.R --args build/valgrind-tests-claims > build/valgrind-tests-$$i.out 2>&1 & \
	  pids="$$pids $$!"; \
	done; \
	for pid in $$pids; do wait $$pid || status=1; done; \
	grep -h -E "^tests: |Failure|Error" build/valgrind-tests-*.out; \
	grep -h -E "ERROR SUMMARY|definitely lost|indirectly lost" build/valgrind-tests-*.log; \
	exit $$status

# R itself is not built with the sanitizers, so their runtimes are preloaded;
# R frees little at exit, so leaks are left to valgrind.
check-sanitizers: deps
	@echo "check-sanitizers: kelto built with ASan and UBSan into build/sanitizer-lib (log: build/sanitizer-install.log)"
	$(Q)mkdir -p $(SANITIZER_LIB)
	$(Q)R_MAKEVARS_USER=$(CURDIR)/tools/sanitizers.mk $(PARALLEL) $(LOGGED) build/sanitizer-install.log \
	  $(R) CMD INSTALL --preclean --no-test-load --library=$(SANITIZER_LIB) .
	$(Q)$(MAKE) --no-print-directory clean-objects
	$(Q)LD_PRELOAD="$(SANITIZER_RUNTIME)" ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  R_LIBS="$(SANITIZER_LIB)$${R_LIBS:+:$$R_LIBS}" $(RSCRIPT) tools/run-tests.R

check-exits: install
	$(Q)$(WITH_LIB) R_MAX_VSIZE=1Gb $(RSCRIPT) tools/nonlocal-exits.R 10000
	@echo "check-exits: the same under valgrind (log: build/valgrind-exits.log)"
	$(Q)$(WITH_LIB) R_MAX_VSIZE=1Gb $(R) -d "$(VALGRIND) --log-file=build/valgrind-exits.log" --vanilla -s \
	  -f tools/nonlocal-exits.R --args 200
	$(Q)grep -E "ERROR SUMMARY|definitely lost|indirectly lost" build/valgrind-exits.log

# Random cases against the reference of the test suite: make stress CASES=100000 SEED=1
CASES ?= 100000
SEED ?=
stress: install
	$(Q)$(WITH_LIB) $(RSCRIPT) tools/stress.R $(CASES) $(SEED)

bench: install
	$(Q)$(RSCRIPT) tools/install-deps.R bench
	$(Q)$(WITH_LIB) $(RSCRIPT) bench/pairs.R

# Part 1 of 8 and shard 1 of 8 against the whole listing at 2 x 10^7 items,
# and the 8 parts on 4 workers (mirai daemons, or PSOCK workers); LARGEST=1e8
# adds 10^8 items (about 10 GB of memory).
bench-parts: install
	$(Q)$(RSCRIPT) tools/install-deps.R bench
	$(Q)$(WITH_LIB) $(RSCRIPT) bench/parts.R $(if $(filter command line,$(origin LARGEST)),$(LARGEST),2e7)

# pair_counts() and gs_pairs() on 10^7 character and double labels against
# the same labels as integers.
bench-labels: install
	$(Q)$(RSCRIPT) tools/install-deps.R bench
	$(Q)$(WITH_LIB) $(RSCRIPT) bench/labels.R

# both_pairs() against gs_pairs() on the same labels, and labels_from_links().
bench-agreeing: install
	$(Q)$(RSCRIPT) tools/install-deps.R bench
	$(Q)$(WITH_LIB) $(RSCRIPT) bench/agreeing.R

# pair_metrics() against mclust, aricode and scikit-learn (Debian's
# python3-sklearn); aricode needs C++17 to build, given for its install only.
bench-metrics: install
	$(Q)$(RSCRIPT) tools/install-deps.R bench
	$(Q)R_MAKEVARS_USER=$(CURDIR)/bench/cxx17.mk $(RSCRIPT) tools/install-deps.R metrics
	$(Q)$(WITH_LIB) $(RSCRIPT) bench/metrics.R

# information_metrics() against pair_metrics(), aricode and scikit-learn on
# 10^7 items (ITEMS=1e6 for a smaller run).
bench-information: install
	$(Q)$(RSCRIPT) tools/install-deps.R bench
	$(Q)R_MAKEVARS_USER=$(CURDIR)/bench/cxx17.mk $(RSCRIPT) tools/install-deps.R metrics
	$(Q)$(WITH_LIB) $(RSCRIPT) bench/information.R $(ITEMS)

# Regenerates man/ and NAMESPACE from the roxygen comments. roxygen2 looks
# kelto's own help topics up in the installed package to check the links. It
# rewrites NAMESPACE every time: an unchanged one keeps its time, so that the
# install stays up to date.
docs: install
	$(Q)$(RSCRIPT) tools/install-deps.R docs
	$(Q)cp -p NAMESPACE build/NAMESPACE.before
	$(Q)$(WITH_LIB) $(RSCRIPT) -e 'roxygen2::roxygenise(load_code = "source")'
	$(Q)if cmp -s NAMESPACE build/NAMESPACE.before; then touch -r build/NAMESPACE.before NAMESPACE; fi

# The C++ sources in the layout of .clang-format (Debian: apt-get install clang-format).
format:
	$(Q)$(CLANG_FORMAT) -i $(FORMATTED)

format-check:
	$(Q)command -v $(CLANG_FORMAT) >/dev/null || { echo "$(CLANG_FORMAT) not found" >&2; exit 1; }
	$(Q)unformatted=$$(for file in $(FORMATTED); do \
	  $(CLANG_FORMAT) --dry-run --Werror $$file >/dev/null 2>&1 || echo "  $$file"; done); \
	if [ -n "$$unformatted" ]; then \
	  echo "format-check: not laid out as .clang-format says (make format fixes them):"; \
	  echo "$$unformatted"; exit 1; fi
	@echo "format-check: $(words $(FORMATTED)) files laid out as .clang-format says"

# Threads against the write limit, a chunked listing past 2^31 rows, first
# calls with and without huge pages, and the return from Ctrl-C.
bench-threads: install
	$(Q)$(RSCRIPT) tools/install-deps.R bench
	$(Q)$(WITH_LIB) $(RSCRIPT) bench/threads.R
	$(Q)$(WITH_LIB) $(RSCRIPT) bench/first_call.R
	$(Q)$(WITH_LIB) $(RSCRIPT) bench/interrupt.R

# Cost per item up to 10^8 items next to data.table, on 1 and THREADS threads
# (needs about 12 GB of memory at 10^8 items): make bench-scale LARGEST=2e7
LARGEST ?= 1e8
# Threads of the second column of runs: make bench-scale THREADS=4
THREADS ?= 8
bench-scale: install
	$(Q)$(RSCRIPT) tools/install-deps.R bench
	$(Q)mkdir -p build
	$(Q)g++ -std=c++17 -O2 -pthread -Isrc bench/scale_driver.cpp $(CORE) -o build/scale_driver
	$(Q)$(WITH_LIB) $(RSCRIPT) bench/scale.R $(LARGEST) $(THREADS)

clean-objects:
	$(Q)rm -f src/*.o src/*.so

clean: clean-objects
	rm -rf build kelto_*.tar.gz kelto.Rcheck
