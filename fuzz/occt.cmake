# The kit backend's reading of the "JT" form (checked binary XCAF documents):
#   occt_jt_fuzz [corpus...]; seeds: make_sample_step sample seed.jt --jt
if(TARGET datakit_occt)
  # The model's own sources are built into the target so that libFuzzer
  # sees their coverage; OpenCASCADE itself stays uninstrumented.
  get_target_property(OCCT_FUZZ_SOURCES datakit_occt SOURCES)
  add_executable(occt_jt_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/occt_jt_fuzz.cpp ${OCCT_FUZZ_SOURCES}
    ${CMAKE_SOURCE_DIR}/platform/datakit/occt/tests/occt_sanitizer.cpp)
  target_include_directories(occt_jt_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/platform/datakit/occt/include)
  target_compile_options(occt_jt_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(occt_jt_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(occt_jt_fuzz PRIVATE occt_toolkits Threads::Threads)
endif()
