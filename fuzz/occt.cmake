# The kit backend's reading of the "JT" form (checked binary XCAF documents).
# Seeds in corpus/occt_jt/ (make_sample_step sample|box FILE --jt); for the
# payload mode (FUZZ_JT_PAYLOAD=1, see the target) in corpus/occt_jt_payload/,
# the same files without their 28-byte header (tail -c +29 FILE).
quorvex_requires(have "fuzz_occt_jt" datakit_occt occt_sanitizer_options)
if(have)
  add_executable(fuzz_occt_jt ${CMAKE_CURRENT_LIST_DIR}/occt_jt_fuzz.cpp)
  target_compile_options(fuzz_occt_jt PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_occt_jt PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_occt_jt PRIVATE datakit_occt occt_sanitizer_options)
endif()
