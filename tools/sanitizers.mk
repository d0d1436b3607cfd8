# Compiler flags for a build of the package under AddressSanitizer and
# UndefinedBehaviorSanitizer (used through R_MAKEVARS_USER by make check).
SANITIZE = -g -O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
CXXFLAGS = $(SANITIZE)
CXX17FLAGS = $(SANITIZE)
LDFLAGS = -fsanitize=address,undefined
