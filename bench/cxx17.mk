# Makevars for installing aricode, whose C++ needs C++17 (std::exclusive_scan)
# while R 4.2 compiles packages as C++14 unless they ask otherwise. Used for
# that one install by `make bench-metrics`, through R_MAKEVARS_USER.
CXX = g++ -std=gnu++17
CXX14 = g++ -std=gnu++17
