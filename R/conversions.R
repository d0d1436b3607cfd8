# The results of pair_counts() and the metric functions as one row of a data frame:
# as.data.frame(), and tidy() and glance() of the generics package, which
# broom re-exports, registered when generics is loaded so that it stays a
# suggestion.

# A data frame of one row, a column per value; a tibble when `tibble` and
# tibble is installed.
one_row <- function(x, tibble = FALSE) {
  row <- as.data.frame(as.list(unclass(x)))
  if (tibble && requireNamespace("tibble", quietly = TRUE)) tibble::as_tibble(row) else row
}

one_row_tibble <- function(x, ...) one_row(x, tibble = TRUE)

# The methods of generics' tidy() and glance(), by class of result: a class
# that gets these methods is one more entry.
tidiers <- list(
  kelto_pair_counts = list(tidy = one_row_tibble, glance = one_row_tibble),
  kelto_pair_metrics = list(tidy = one_row_tibble, glance = one_row_tibble),
  kelto_cluster_metrics = list(tidy = one_row_tibble, glance = one_row_tibble),
  kelto_information_metrics = list(tidy = one_row_tibble, glance = one_row_tibble)
)

register_tidiers <- function() {
  for (class in names(tidiers)) {
    for (generic in names(tidiers[[class]])) {
      s3_register(paste0("generics::", generic), class, tidiers[[class]][[generic]])
    }
  }
}

# Registers `method` for `generic` ("package::generic") and `class` once the
# generic's package is loaded, now if it is already, without making the
# package a dependency: the delayed registration of vctrs' documented
# pattern, written here.
s3_register <- function(generic, class, method) {
  # The hook runs later: it must see these values, not the caller's
  # variables by then.
  force(class)
  force(method)
  parts <- strsplit(generic, "::", fixed = TRUE)[[1]]
  package <- parts[[1]]
  name <- parts[[2]]
  register <- function(...) {
    namespace <- asNamespace(package)
    if (exists(name, envir = namespace)) {
      registerS3method(name, class, method, envir = namespace)
    }
  }
  setHook(packageEvent(package, "onLoad"), register)
  if (isNamespaceLoaded(package)) register()
  invisible()
}
