# Fails unless the DLL's export table names exactly ufsta, ufusr_ask_unload
# and ufusr_cleanup: what NX looks up, and nothing of the plug-in's inside.
#   cmake -DOBJDUMP=... -DDLL=... -P check_exports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${DLL}")
endif()
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[[ 0-9]+\\][^\n]*\n)*)" block "${table}")
# Brackets mean something in a CMake list: the ordinals go before the names are split.
string(REGEX REPLACE "[ \t]*\\[[ 0-9]+\\][ \t]*" "" block "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "[^\n]+" names "${block}")
list(SORT names)
if(NOT names STREQUAL "ufsta;ufusr_ask_unload;ufusr_cleanup")
  message(FATAL_ERROR "${DLL} exports [${names}], not exactly ufsta, ufusr_ask_unload, ufusr_cleanup")
endif()
