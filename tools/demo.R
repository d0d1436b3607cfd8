# Evaluates k-means clusters of the four iris measurements against the
# species. As everywhere in kelto, the labelling being evaluated (the
# clusters) comes first and the reference (the species) second.
library(kelto)

set.seed(42)
clusters <- kmeans(iris[1:4], centers = 3, nstart = 10)$cluster
species <- iris$Species

cat("k-means clusters against the species (150 flowers, 3 clusters)\n\n")
print(table(clusters, species))

counts <- pair_counts(clusters, species)
cat("\nPairs of flowers by what the two labellings say of them:\n")
print(counts)

cat("\nScores of the clusters against the species, over pairs of flowers:\n")
print(round(pair_metrics(clusters, species), 4))

errors <- label_errors(clusters, species)
cat("\nClusters by the pairs of different species they join (false merges):\n")
print(errors$a)
cat("\nSpecies by the pairs of flowers the clusters split (missed links):\n")
print(errors$b)

show_pairs <- function(pairs, title) {
  cat(sprintf("\n%s: %s pairs; the first five:\n", title, format(nrow(pairs), big.mark = ",")))
  first <- pairs[seq_len(min(5, nrow(pairs))), , drop = FALSE]
  print(data.frame(
    flower_1 = first[, "first"], cluster_1 = clusters[first[, "first"]], species_1 = species[first[, "first"]],
    flower_2 = first[, "second"], cluster_2 = clusters[first[, "second"]], species_2 = species[first[, "second"]]
  ))
}
show_pairs(sg_pairs(clusters, species), "Same cluster, different species (sg_pairs)")
show_pairs(gs_pairs(clusters, species), "Same species, different clusters (gs_pairs)")

cat("\nWith 30 species unknown, the adjusted Rand index under each way of counting them:\n")
unknown <- replace(species, seq(5, 150, by = 5), NA)
print(vapply(c("label", "singleton", "drop"), function(na) {
  round(pair_metrics(clusters, unknown, na = na)[["adjusted_rand"]], 4)
}, numeric(1)))
