# Compares the iris species with k-means clusters of the four measurements.
library(kelto)

set.seed(42)
species <- iris$Species
clusters <- kmeans(iris[1:4], centers = 3, nstart = 10)$cluster

cat("Species against k-means clusters (150 flowers, 3 clusters)\n\n")
print(table(species, clusters))

counts <- pair_counts(species, clusters)
cat("\nPairs of flowers by what the two labellings say of them:\n")
print(counts)
cat(sprintf(
  "\nRand index: %.4f (the share of the %d pairs on which both agree)\n",
  (counts[["both"]] + counts[["neither"]]) / sum(counts), as.integer(sum(counts))
))

joined <- gs_pairs(species, clusters, one_based = TRUE)
split <- sg_pairs(species, clusters, one_based = TRUE)
show_pairs <- function(pairs, title) {
  cat(sprintf("\n%s: %d pairs; the first five:\n", title, nrow(pairs)))
  first <- pairs[seq_len(min(5, nrow(pairs))), , drop = FALSE]
  print(data.frame(
    item_1 = first[, 1], species_1 = species[first[, 1]], cluster_1 = clusters[first[, 1]],
    item_2 = first[, 2], species_2 = species[first[, 2]], cluster_2 = clusters[first[, 2]]
  ))
}
show_pairs(joined, "Same cluster, different species (gs_pairs)")
show_pairs(split, "Same species, different clusters (sg_pairs)")
