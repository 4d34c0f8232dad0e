# Compile and link options of every target of the project, as one interface
# target: kx_options. Each target links it PRIVATE; nothing is set globally.

option(KX_WERROR "Treat warnings as errors" OFF)
option(KX_SANITIZE "Build with AddressSanitizer and UBSan" OFF)
option(KX_FUZZ "Build the libFuzzer targets (clang), everything with ASan and UBSan" OFF)

if(KX_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KX_FUZZ needs clang: configure with CXX=clang++")
endif()

add_library(kx_options INTERFACE)
target_compile_features(kx_options INTERFACE cxx_std_20)
target_compile_options(kx_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers)
# GCC 12 and 13 report -Wrestrict on std::string concatenation inlined at -O3
# (GCC bug 105651): a false positive in the standard library's own code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 14)
  target_compile_options(kx_options INTERFACE -Wno-restrict)
endif()
if(KX_WERROR)
  target_compile_options(kx_options INTERFACE -Werror)
endif()
if(KX_SANITIZE)
  target_compile_options(kx_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(kx_options INTERFACE -fsanitize=address,undefined)
endif()
if(KX_FUZZ)
  target_compile_options(kx_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  target_link_options(kx_options INTERFACE -fsanitize=address,undefined)
endif()
