// Checks of the connected components without R: the labels of union-find
// against those of a breadth-first search over an adjacency list, on random
// graphs with repeated links and self-links. The digest holds the labels.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "components.h"
#include "expect.h"
#include "random.h"

namespace {

using kelto_checks::digest;
using kelto_checks::expect;
using kelto_checks::Random;

using Positions = std::vector<std::int32_t>;

// Components numbered 1, 2, ... by their first item, found by search.
Positions searched_components(std::size_t items, const Positions& first, const Positions& second) {
  std::vector<Positions> neighbours(items);
  for (std::size_t k = 0; k < first.size(); ++k) {
    neighbours[static_cast<std::size_t>(first[k])].push_back(second[k]);
    neighbours[static_cast<std::size_t>(second[k])].push_back(first[k]);
  }
  Positions labels(items, 0);
  std::int32_t next = 0;
  for (std::size_t start = 0; start < items; ++start) {
    if (labels[start] != 0) continue;
    labels[start] = ++next;
    Positions queue{static_cast<std::int32_t>(start)};
    for (std::size_t head = 0; head < queue.size(); ++head) {
      for (const std::int32_t neighbour : neighbours[static_cast<std::size_t>(queue[head])]) {
        if (labels[static_cast<std::size_t>(neighbour)] == 0) {
          labels[static_cast<std::size_t>(neighbour)] = next;
          queue.push_back(neighbour);
        }
      }
    }
  }
  return labels;
}

void check_case(Random& random, int c) {
  const std::size_t items = random.below(c % 10 == 0 ? 5000 : 40);
  const std::size_t links = items == 0 ? 0 : random.below(2 * items + 1);
  // Now and then links among a few items only, so that they repeat.
  const std::uint64_t span = items > 0 && random.one_in(3) ? 1 + random.below(items) : items;
  Positions first(links);
  Positions second(links);
  for (std::size_t k = 0; k < links; ++k) {
    first[k] = static_cast<std::int32_t>(random.below(span));
    second[k] = static_cast<std::int32_t>(random.below(span));
  }
  Positions labels(items);
  kelto::label_components(items, first.data(), second.data(), links, 0, labels.data());
  expect(labels == searched_components(items, first, second),
         "components of case " + std::to_string(c));
  // The same links 1-based, as R hands them over.
  for (std::size_t k = 0; k < links; ++k) {
    ++first[k];
    ++second[k];
  }
  Positions from_one(items);
  kelto::label_components(items, first.data(), second.data(), links, 1, from_one.data());
  expect(from_one == labels, "1-based components of case " + std::to_string(c));
  digest().add_all(labels);
}

}  // namespace

int main(int argc, char** argv) {
  const int cases = argc > 1 ? std::stoi(argv[1]) : 2000;
  Random random(9);
  for (int c = 0; c < cases; ++c) check_case(random, c);
  return kelto_checks::report("components checks");
}
