# The plug-in as NX meets it: each deliverable loaded with dlopen, started
# through ufsta and driven by menu actions on the in-memory session, with the
# kit's in-memory backend and, where a renderer is wanted, the renderer
# replacement's process and live library.
quorvex_requires(have "plugin_tests" ${QUORVEX_TEST_DELIVERABLES} datakit_memory quorvex_renderer
                 tavquorvexlive6_64)
if(have)
  add_executable(plugin_tests
    ${CMAKE_CURRENT_LIST_DIR}/plugin_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plugin_render_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plugin_dialogs_test.cpp
    ${PROJECT_SOURCE_DIR}/importers/sceneapi/tests/test_registry.cpp)
  target_include_directories(plugin_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}
    ${CMAKE_CURRENT_LIST_DIR}/support
    ${PROJECT_SOURCE_DIR}/nxplugin/src
    ${PROJECT_SOURCE_DIR}/importers/sceneapi/tests
    ${PROJECT_SOURCE_DIR}/platform/renderer/tests)
  # The plug-in's code runs only inside the loaded libraries: the test links none of it.
  target_link_libraries(plugin_tests PRIVATE
    sceneapi datakit_memory nxopen quorvex_renderer_core GTest::gtest_main ${CMAKE_DL_LIBS})
  add_dependencies(plugin_tests ${QUORVEX_TEST_DELIVERABLES} quorvex_renderer tavquorvexlive6_64)
  target_compile_definitions(plugin_tests PRIVATE
    QUORVEX_DELIVERABLE_DIR="$<TARGET_FILE_DIR:quorvex8_nx_plugin>"
    QUORVEX_DELIVERABLE_SUFFIX="${CMAKE_SHARED_LIBRARY_SUFFIX}"
    QUORVEX_DIALOG_SOURCE_DIR="${PROJECT_SOURCE_DIR}/nxplugin/dialogs"
    RENDERER_PATH="$<TARGET_FILE:quorvex_renderer>"
    LIVE_LIBRARY_PATH="$<TARGET_FILE:tavquorvexlive6_64>")
  gtest_discover_tests(plugin_tests)
endif()
