#!/usr/bin/env bash
# Installs the Debian packages the checks need, when they are missing: clang
# with libc++ for the portability check, valgrind for the memory checks,
# knitr, rmarkdown and pandoc to build the vignette, qpdf for R CMD check,
# libcurl's headers for rcmdcheck's curl package, clang-format for the layout
# of the C++ sources.
set -euo pipefail

needed=()
command -v clang++ >/dev/null 2>&1 || needed+=(clang)
command -v valgrind >/dev/null 2>&1 || needed+=(valgrind)
command -v pandoc >/dev/null 2>&1 || needed+=(pandoc)
command -v qpdf >/dev/null 2>&1 || needed+=(qpdf)
command -v curl-config >/dev/null 2>&1 || needed+=(libcurl4-openssl-dev)
command -v clang-format >/dev/null 2>&1 || needed+=(clang-format)
Rscript -e 'quit(status = !all(c("knitr", "rmarkdown") %in% rownames(installed.packages())))' ||
  needed+=(r-cran-knitr r-cran-rmarkdown)
echo 'int main() {}' | clang++ -stdlib=libc++ -x c++ - -o /dev/null >/dev/null 2>&1 || needed+=(libc++-dev libc++abi-dev)

if [ ${#needed[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${needed[*]}; install them with apt-get as root." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${needed[@]}" >/dev/null
fi
