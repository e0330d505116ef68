# quorvex_requires(<result> <what> <target>...): whether every target exists.
# A part of the build left out for a missing target says so at configure
# time, so that no test or tool vanishes in silence.
function(quorvex_requires result what)
  set(missing)
  foreach(target ${ARGN})
    if(NOT TARGET ${target})
      list(APPEND missing ${target})
    endif()
  endforeach()
  if(missing)
    string(REPLACE ";" ", " missing "${missing}")
    message(NOTICE "Left out: ${what} (no target ${missing})")
    set(${result} FALSE PARENT_SCOPE)
  else()
    set(${result} TRUE PARENT_SCOPE)
  endif()
endfunction()
