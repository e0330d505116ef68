add_executable(writer_bench ${CMAKE_CURRENT_SOURCE_DIR}/writer_bench.cpp)
target_link_libraries(writer_bench PRIVATE sceneapi benchmark::benchmark)
