# Makes `data/register.rda`: a small register of people in which some people
# have several records, written with the slips a clerk makes, and the true
# person behind each record kept as the gold standard.
#
# Run from the package root with `Rscript data-raw/register.R`. Base R only,
# no download: every name below is written here, and the seed fixes the
# result, so a rerun on the same R version gives the same file.
#
# How it is made:
# 1. 200 people, each with a first name, a second name for about half of
#    them, a last name, a birth year and a town. Last names and towns are
#    drawn unevenly (a few are common), so that a rule on last name and birth
#    year joins some different people too.
# 2. A few pairs of namesakes: a second person with the first and last name
#    of an earlier one (and a close birth year), as in any real register.
# 3. Each person has 1 to 4 records. The first is as the person gave it;
#    every further one is a copy, exact (about one in five) or with one or two
#    slips: two adjacent letters swapped, a letter dropped or doubled, one
#    digit of the birth year changed, the second name left out (NA), a
#    nickname for the first name, or the town of a move.
# 4. The records are shuffled and numbered; `person` says whose each is.

set.seed(20)

# First names, with a nickname where one is in common use.
first_names <- c(
  "Anna", "Maria", "Elena", "Clara", "Julia", "Sofia", "Helena", "Laura",
  "Marta", "Paula", "Rosa", "Ines", "Greta", "Nora", "Lena", "Vera",
  "Carla", "Irene", "Teresa", "Agnes", "Robert", "Thomas", "Michael",
  "Peter", "Daniel", "Martin", "Simon", "Lukas", "Jonas", "Felix", "Oskar",
  "Anton", "Paul", "Karl", "Hugo", "Emil", "Victor", "Walter", "Bruno",
  "Stefan", "Andreas", "Nikolaus", "Alexander", "Benjamin", "Katharina",
  "Elisabeth", "Margarete", "Susanne"
)
nicknames <- c(
  Robert = "Bob", Thomas = "Tom", Michael = "Mike", Daniel = "Dan",
  Nikolaus = "Niko", Alexander = "Alex", Benjamin = "Ben",
  Katharina = "Kathi", Elisabeth = "Lisa", Margarete = "Greta",
  Susanne = "Susi", Andreas = "Andi", Stefan = "Steff", Teresa = "Resi"
)
# Last names; the first few are drawn far more often than the rest.
last_names <- c(
  "Berger", "Hofmann", "Keller", "Wagner", "Lindner", "Brandt", "Vogel",
  "Hartmann", "Kowalski", "Moreau", "Rossi", "Novak", "Horvath", "Jansen",
  "Lindqvist", "Petrov", "Dumont", "Ferrari", "Kraus", "Seidel", "Winter",
  "Sommer", "Fuchs", "Lorenz", "Albrecht", "Dietrich", "Engel", "Frank",
  "Graf", "Haas", "Jung", "Kaiser", "Lang", "Marx", "Neumann", "Otto",
  "Pohl", "Ritter", "Schulze", "Thiel", "Ulrich", "Voigt", "Weiss",
  "Zimmermann", "Adler", "Baumann", "Castell", "Dorfer", "Eckert", "Falk"
)
last_name_weights <- c(rep(6, 6), rep(2, 10), rep(1, length(last_names) - 16))
towns <- c(
  "Aldenburg", "Birkental", "Castelmar", "Dornfeld", "Eschwald",
  "Fennhaven", "Grauberg", "Holmstad", "Ilsenau", "Kirchwil"
)
town_weights <- c(8, 5, 4, 3, 2, 2, 1, 1, 1, 1)

n_people <- 200
n_namesakes <- 6
records_per_person <- c(0.48, 0.30, 0.14, 0.08) # of 1, 2, 3 and 4 records

draw_people <- function(n) {
  data.frame(
    first_name = sample(first_names, n, replace = TRUE),
    second_name = ifelse(
      runif(n) < 0.5, sample(first_names, n, replace = TRUE), NA_character_
    ),
    last_name = sample(last_names, n, replace = TRUE, prob = last_name_weights),
    birth_year = sample(1935:2004, n, replace = TRUE),
    town = sample(towns, n, replace = TRUE, prob = town_weights),
    stringsAsFactors = FALSE
  )
}

people <- draw_people(n_people)
# Namesakes: people of their own who share an earlier person's full name.
namesake_of <- sample(n_people - n_namesakes, n_namesakes)
namesakes <- n_people - n_namesakes + seq_len(n_namesakes)
people[namesakes, c("first_name", "last_name")] <-
  people[namesake_of, c("first_name", "last_name")]
people$birth_year[namesakes] <-
  people$birth_year[namesake_of] + sample(0:2, n_namesakes, replace = TRUE)
people$person <- seq_len(n_people)

# Slips in a word, each at a random place past its first letter, so that a
# name keeps its capital. `pick()` draws one element even of a vector of one.
pick <- function(x) x[sample.int(length(x), 1)]
swap_letters <- function(letters) {
  at <- pick(seq_len(length(letters) - 1)[-1])
  letters[c(at, at + 1)] <- letters[c(at + 1, at)]
  letters
}
drop_letter <- function(letters) letters[-pick(seq_along(letters)[-1])]
double_letter <- function(letters) {
  at <- pick(seq_along(letters)[-1])
  append(letters, letters[at], after = at)
}
misspell <- function(word) {
  slip <- pick(list(swap_letters, drop_letter, double_letter))[[1]]
  paste(slip(strsplit(word, "")[[1]]), collapse = "")
}
# A birth year with its last or second-last digit changed.
misdate <- function(year) {
  place <- if (runif(1) < 0.75) 1 else 10
  digit <- (year %/% place) %% 10
  year + (pick(setdiff(0:9, digit)) - digit) * place
}

slips <- c(
  "last_name", "first_name", "birth_year", "second_name", "nickname", "town"
)
slip_weights <- c(3, 3, 2, 2, 2, 1)

# A name misspelt by an earlier slip has no nickname and stays as it is.
nickname_of <- function(name) {
  if (name %in% names(nicknames)) nicknames[[name]] else name
}

# A later record of `record`, with no slip (about one in five) or one or two
# slips among those that apply to it.
copy_with_slips <- function(record) {
  applies <- slips != "second_name" | !is.na(record$second_name)
  applies <- applies & (slips != "nickname" | record$first_name %in% names(nicknames))
  n_slips <- sample(0:2, 1, prob = c(1, 3, 1))
  for (slip in sample(slips[applies], n_slips, prob = slip_weights[applies])) {
    record <- switch(slip,
      last_name = within(record, last_name <- misspell(last_name)),
      first_name = within(record, first_name <- misspell(first_name)),
      birth_year = within(record, birth_year <- misdate(birth_year)),
      second_name = within(record, second_name <- NA_character_),
      nickname = within(record, first_name <- nickname_of(first_name)),
      town = within(record, town <- pick(setdiff(towns, town)))
    )
  }
  record
}

records_of <- function(person) {
  n <- sample(seq_along(records_per_person), 1, prob = records_per_person)
  copies <- lapply(seq_len(n - 1), function(i) copy_with_slips(person))
  do.call(rbind, c(list(person), copies))
}

register <- do.call(rbind, lapply(seq_len(n_people), function(i) {
  records_of(people[i, ])
}))
register <- register[sample(nrow(register)), ]
register <- data.frame(
  record = seq_len(nrow(register)),
  first_name = register$first_name,
  second_name = register$second_name,
  last_name = register$last_name,
  birth_year = as.integer(register$birth_year),
  town = register$town,
  person = as.integer(register$person),
  stringsAsFactors = FALSE
)

dir.create("data", showWarnings = FALSE)
save(register, file = "data/register.rda", compress = "xz")
