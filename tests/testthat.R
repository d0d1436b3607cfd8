library(testthat)
library(kelto)

test_check("kelto")
