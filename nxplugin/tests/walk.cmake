# The assembly walk, bodies and face groups, and the kit session.
quorvex_requires(have "walk_tests" nxplugin_core nxopen datakit_memory)
if(have)
  add_executable(walk_tests
    ${CMAKE_CURRENT_LIST_DIR}/walk_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bodies_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kit_session_test.cpp)
  target_include_directories(walk_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/importers/sceneapi/tests)
  target_link_libraries(walk_tests PRIVATE nxplugin_core datakit_memory nxopen GTest::gtest_main)
  gtest_discover_tests(walk_tests)
endif()
