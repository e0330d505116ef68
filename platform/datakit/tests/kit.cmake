add_executable(datakit_tests ${CMAKE_CURRENT_LIST_DIR}/kit_test.cpp)
target_link_libraries(datakit_tests PRIVATE datakit_memory GTest::gtest_main)
gtest_discover_tests(datakit_tests)
