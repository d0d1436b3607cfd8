.onLoad <- function(libname, pkgname) {
  register_tidiers()
}
