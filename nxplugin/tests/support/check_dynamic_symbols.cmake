# Fails unless the library's dynamic symbol table defines exactly ufsta,
# ufusr_ask_unload and ufusr_cleanup: what NX looks up, and nothing of the
# plug-in's inside.
#   cmake -DNM=... -DLIBRARY=... -P check_dynamic_symbols.cmake
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY}
                OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} cannot read ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${table}")
set(names)
foreach(line ${lines})
  string(REGEX REPLACE " .*" "" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
if(NOT names STREQUAL "ufsta;ufusr_ask_unload;ufusr_cleanup")
  list(LENGTH names count)
  message(FATAL_ERROR "${LIBRARY} defines ${count} dynamic symbols, not exactly ufsta, ufusr_ask_unload, ufusr_cleanup")
endif()
