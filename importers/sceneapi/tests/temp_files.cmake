# Temporary files and the current process in the OS layer.
add_executable(sceneapi_temp_files_tests temp_files_test.cpp)
target_link_libraries(sceneapi_temp_files_tests PRIVATE sceneapi GTest::gtest_main)
gtest_discover_tests(sceneapi_temp_files_tests)
