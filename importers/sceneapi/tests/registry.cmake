# Registry export reader, renderer installations and renderer start.
add_executable(sceneapi_proof_program proof_program.cpp)

add_executable(sceneapi_registry_tests reg_file_test.cpp installations_test.cpp test_registry.cpp)
target_link_libraries(sceneapi_registry_tests PRIVATE sceneapi GTest::gtest_main)
target_compile_definitions(sceneapi_registry_tests PRIVATE
  PROOF_PROGRAM="$<TARGET_FILE:sceneapi_proof_program>")
add_dependencies(sceneapi_registry_tests sceneapi_proof_program)
# On Windows the tests share the real keys under SOFTWARE\Tavrin\.
gtest_discover_tests(sceneapi_registry_tests PROPERTIES RESOURCE_LOCK registry)
