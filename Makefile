# Developer commands. `make demo` and `make test` do all the set-up they need.
R ?= R
RSCRIPT ?= Rscript
LIB := $(CURDIR)/build/lib
WITH_LIB := R_LIBS="$(LIB)$${R_LIBS:+:$$R_LIBS}"
CORE := src/label_span.cpp src/label_index.cpp src/hash_map_order.cpp src/discordant_pairs.cpp
NATIVE := build/native
NATIVE_FLAGS := -std=c++17 -O2 -g -Wall -Wextra -pedantic -Werror -Isrc

.PHONY: all deps install demo test native-test docs clean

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
native-test: $(NATIVE)/checks-gcc $(NATIVE)/checks-libcxx $(NATIVE)/checks-sanitized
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

# Regenerates man/ and NAMESPACE from the roxygen comments.
docs:
	$(RSCRIPT) tools/install-deps.R roxygen2
	$(RSCRIPT) -e 'roxygen2::roxygenise(load_code = "source")'

clean:
	rm -rf build src/*.o src/*.so kelto_*.tar.gz kelto.Rcheck
