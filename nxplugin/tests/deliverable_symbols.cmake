# Each deliverable's dynamic symbol table holds its entry points alone; the
# check itself fails on a test build, which exports its hook table too.
if(NOT WIN32)
  foreach(target ${QUORVEX_DELIVERABLES})
    add_test(NAME DeliverableSymbols.${target}
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${target}>
              -P ${CMAKE_CURRENT_LIST_DIR}/support/check_dynamic_symbols.cmake)
  endforeach()
  add_test(NAME DeliverableSymbols.AnyOtherSymbolFails
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:quorvex8_nx_plugin_testhooks>
            -P ${CMAKE_CURRENT_LIST_DIR}/support/check_dynamic_symbols.cmake)
  set_tests_properties(DeliverableSymbols.AnyOtherSymbolFails PROPERTIES WILL_FAIL ON)
endif()
