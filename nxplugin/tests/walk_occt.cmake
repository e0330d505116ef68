# The walk over documents of the OpenCASCADE kit backend.
quorvex_requires(have "walk_occt_tests" nxplugin_core nxopen_step datakit_occt_backend occt_samples)
if(have)
  add_executable(walk_occt_tests ${CMAKE_CURRENT_LIST_DIR}/walk_occt_test.cpp)
  target_include_directories(walk_occt_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/importers/sceneapi/tests)
  target_link_libraries(walk_occt_tests PRIVATE
    nxplugin_core nxopen_step datakit_occt_backend occt_samples GTest::gtest_main)
  gtest_discover_tests(walk_occt_tests DISCOVERY_TIMEOUT 60)
endif()
