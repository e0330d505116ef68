# Temporary files and the current process in the OS layer.
# The cases are those of the POSIX side (TMPDIR, /tmp/, descriptors).
if(NOT WIN32)
  add_executable(sceneapi_temp_files_tests temp_files_test.cpp)
  target_link_libraries(sceneapi_temp_files_tests PRIVATE sceneapi GTest::gtest_main)
  gtest_discover_tests(sceneapi_temp_files_tests)
endif()
