# The translator's state and the scene objects it sends: meshes, materials
# and NURBS faces, read back as a renderer would.
add_library(nxplugin_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/support/RecordingScene.cpp)
target_include_directories(nxplugin_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR}/support)
target_link_libraries(nxplugin_test_support PUBLIC sceneapi)

add_executable(nxplugin_translator_tests
  ${CMAKE_CURRENT_LIST_DIR}/translator_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mesh_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/material_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nurbs_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_text_test.cpp)
target_link_libraries(nxplugin_translator_tests PRIVATE
  nxplugin_core nxplugin_test_support datakit_memory GTest::gtest_main)
gtest_discover_tests(nxplugin_translator_tests)
