# STEP -> scene file through the kit's OpenCASCADE backend against OpenCASCADE's
# own STEP -> GLB export (whole programs, one run; see occt_export_bench.cpp).
quorvex_requires(have "occt_export_bench" datakit_occt_backend occt_samples nxhost quorvex8_nx_plugin)
if(have)
  add_executable(occt_export_bench ${CMAKE_CURRENT_SOURCE_DIR}/occt_export_bench.cpp)
  target_link_libraries(occt_export_bench PRIVATE datakit_occt_backend occt_samples sceneapi)
  target_compile_definitions(occt_export_bench PRIVATE
    OCCT_BENCH_NXHOST="$<TARGET_FILE:nxhost>" OCCT_BENCH_PLUGIN="$<TARGET_FILE:quorvex8_nx_plugin>")
  add_dependencies(occt_export_bench nxhost quorvex8_nx_plugin)
endif()
