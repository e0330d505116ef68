file(GLOB SCENEAPI_WRITER_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/writer_*_test.cpp)
add_executable(sceneapi_writer_tests ${SCENEAPI_WRITER_TEST_SOURCES})
target_link_libraries(sceneapi_writer_tests PRIVATE sceneapi GTest::gtest_main)
gtest_discover_tests(sceneapi_writer_tests)
