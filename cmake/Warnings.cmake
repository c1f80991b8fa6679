# Our own targets build with every common warning; third-party headers are included as system
# headers and stay out of it. Warnings turn into errors only when asked for (TQV_WERROR, which
# the project's own checks in tools/check.sh switch on): a newer compiler's new warning must
# never break a user's or a distribution's build.
option(TQV_WERROR "Treat compiler warnings as errors" OFF)

function(tqv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(TQV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
