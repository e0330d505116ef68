# The application object and the JT export, in process and through each deliverable.
quorvex_requires(have "nxplugin_application_tests" nxplugin_core nxopen)
if(have)
  add_executable(nxplugin_application_tests
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/application_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/export_jt_test.cpp)
  target_link_libraries(nxplugin_application_tests PRIVATE nxplugin_core nxopen GTest::gtest_main ${CMAKE_DL_LIBS})
  target_include_directories(nxplugin_application_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/support)
  if(NOT WIN32)
    add_dependencies(nxplugin_application_tests ${QUORVEX_TEST_DELIVERABLES})
    target_compile_definitions(nxplugin_application_tests PRIVATE
      QUORVEX_DELIVERABLE_DIR="$<TARGET_FILE_DIR:quorvex8_nx_plugin>"
      QUORVEX_DELIVERABLE_SUFFIX="${CMAKE_SHARED_LIBRARY_SUFFIX}")
  endif()
  gtest_discover_tests(nxplugin_application_tests)
endif()
