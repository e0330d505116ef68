add_executable(mesh_bench ${CMAKE_CURRENT_SOURCE_DIR}/mesh_bench.cpp)
target_link_libraries(mesh_bench PRIVATE nxplugin_core datakit benchmark::benchmark)
