# The live-link factory: its own steps with stand-ins everywhere, and the
# readers of the two documents (not in a build without XML).
add_executable(sceneapi_live_factory_tests live_factory_test.cpp)
target_link_libraries(sceneapi_live_factory_tests PRIVATE sceneapi GTest::gtest_main)
gtest_discover_tests(sceneapi_live_factory_tests)

if(SCENEAPI_XML)
  add_executable(sceneapi_live_documents_tests live_documents_test.cpp)
  target_link_libraries(sceneapi_live_documents_tests PRIVATE sceneapi GTest::gtest_main)
  target_include_directories(sceneapi_live_documents_tests PRIVATE ${TINYXML_INCLUDE_DIR})
  gtest_discover_tests(sceneapi_live_documents_tests)
endif()
