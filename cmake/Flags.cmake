# Compiler flags of every target.
#
# The order of floating-point operations is behaviour: the compiler must never fuse a multiply
# and an add (-ffp-contract=off), never reassociate (no -ffast-math, no -Ofast), and on 32-bit x86
# must use SSE2 arithmetic rather than the x87 unit, whose 80-bit intermediates change results.
#
# -fsignaling-nans keeps a product by a gain of -1.0 a product: otherwise the compiler turns it
# into a sign flip, which differs from the product in the sign bit of a NaN result.
add_compile_options(-ffp-contract=off -fno-fast-math -fsignaling-nans -Wall -Wextra -Werror)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$" OR
   (CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "86"))
  add_compile_options(-msse2 -mfpmath=sse)
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  # -O2 rather than -O3: both keep the operation order; -O2 keeps the code small.
  string(REPLACE "-O3" "-O2" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
endif()

# The sanitizer build: AddressSanitizer and UndefinedBehaviorSanitizer on every target, halting at
# the first report so that a test fails on it.
option(AEROLOADS_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(AEROLOADS_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # clang has no -fsignaling-nans (it never folds a product by -1.0 into a sign flip).
  add_compile_options(-Wno-ignored-optimization-argument)
endif()

# The fuzz build (clang): every target instrumented for libFuzzer and built with AddressSanitizer
# and UndefinedBehaviorSanitizer; the fuzz targets themselves link libFuzzer's driver.
option(AEROLOADS_FUZZ "Build the libFuzzer targets (clang)" OFF)
if(AEROLOADS_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # clang has no -fsignaling-nans (it never folds a product by -1.0 into a sign flip).
  add_compile_options(-Wno-ignored-optimization-argument)
endif()
