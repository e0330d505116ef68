# The library's log.
add_executable(sceneapi_log_tests log_test.cpp test_registry.cpp)
target_link_libraries(sceneapi_log_tests PRIVATE sceneapi GTest::gtest_main)
gtest_discover_tests(sceneapi_log_tests PROPERTIES RESOURCE_LOCK registry)
