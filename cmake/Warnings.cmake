# Our own targets build with these warnings; Qt's generated code and
# third-party headers are not held to them. CI makes them errors
# (QUILVANE_WERROR=ON); an ordinary build does not, since a newer compiler's
# false positives (GCC 12's -Wrestrict inside libstdc++ at -O3) must not stop it.
option(QUILVANE_WERROR "Treat the project's warnings as errors" OFF)
function(quilvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion $<$<BOOL:${QUILVANE_WERROR}>:-Werror>)
endfunction()
