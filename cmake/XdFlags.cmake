# Common compiler flags, carried by one INTERFACE target that every target links.
add_library(xd_flags INTERFACE)
target_compile_options(xd_flags INTERFACE -Wall -Wextra -Werror)
target_compile_definitions(xd_flags INTERFACE QT_NO_KEYWORDS)

if(XD_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(XD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "XD_FUZZ needs clang")
  endif()
  # Libraries get the coverage instrumentation; only the fuzz executables get libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
