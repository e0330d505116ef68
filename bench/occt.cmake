# STEP -> scene file through the kit's OpenCASCADE backend against OpenCASCADE's
# own STEP -> GLB export (whole programs, one run; see occt_export_bench.cpp).
if(TARGET datakit_occt_backend)
  add_executable(occt_export_bench ${CMAKE_CURRENT_SOURCE_DIR}/occt_export_bench.cpp)
  target_link_libraries(occt_export_bench PRIVATE datakit_occt_backend occt_samples sceneapi)
endif()
