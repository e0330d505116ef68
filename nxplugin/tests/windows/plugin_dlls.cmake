# The deliverables as Windows DLLs: their export tables, and each loaded with
# LoadLibraryW under Wine and driven through the NX replacement, reached only
# through the three entry points.
foreach(target ${QUORVEX_DELIVERABLES})
  add_test(NAME DeliverableExports.${target}
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DDLL=$<TARGET_FILE:${target}>
            -P ${CMAKE_CURRENT_LIST_DIR}/check_exports.cmake)
endforeach()
# The check itself: a DLL that exports more fails it.
add_test(NAME DeliverableExports.AnyOtherExportFails
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DDLL=$<TARGET_FILE:nxopen>
          -P ${CMAKE_CURRENT_LIST_DIR}/check_exports.cmake)
set_tests_properties(DeliverableExports.AnyOtherExportFails PROPERTIES WILL_FAIL ON)

set(SCENEAPI_TESTS ${QUORVEX_ROOT}/importers/sceneapi/tests)
add_executable(plugin_dll_tests ${CMAKE_CURRENT_LIST_DIR}/plugin_dll_test.cpp ${SCENEAPI_TESTS}/test_registry.cpp)
target_include_directories(plugin_dll_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_SOURCE_DIR}/src ${SCENEAPI_TESTS}
  ${QUORVEX_ROOT}/platform/renderer/tests)
target_link_libraries(plugin_dll_tests PRIVATE sceneapi datakit_memory nxopen quorvex_renderer_core GTest::gtest_main)
add_dependencies(plugin_dll_tests ${QUORVEX_DELIVERABLES} quorvex_renderer tavquorvexlive6_64)
target_compile_definitions(plugin_dll_tests PRIVATE
  QUORVEX_DELIVERABLE_DIR="$<TARGET_FILE_DIR:quorvex8_nx_plugin>"
  QUORVEX_DIALOG_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/dialogs"
  RENDERER_PATH="$<TARGET_FILE:quorvex_renderer>" LIVE_LIBRARY_PATH="$<TARGET_FILE:tavquorvexlive6_64>")
# The replacements' DLLs beside the test and the deliverables, where Windows
# looks for them first.
add_custom_command(TARGET plugin_dll_tests POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:nxopen> $<TARGET_FILE:datakit>
          $<TARGET_FILE_DIR:plugin_dll_tests>
  VERBATIM)
gtest_discover_tests(plugin_dll_tests DISCOVERY_TIMEOUT 60)
