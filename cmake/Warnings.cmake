# Our own targets build with warnings as errors; Qt's generated code and
# third-party headers are not held to that.
function(quilvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion -Werror)
endfunction()
