# The renderer's scene-stream reader, and the host's readers of the live
# library's two XML documents. The libraries are built with the fuzzer's
# coverage (scripts/fuzz), so the targets link them.
quorvex_requires(have "fuzz_renderer_stream" quorvex_renderer_core)
if(have)
  add_executable(fuzz_renderer_stream ${CMAKE_CURRENT_LIST_DIR}/renderer_stream_fuzz.cpp)
  target_link_libraries(fuzz_renderer_stream PRIVATE quorvex_renderer_core)
  target_compile_options(fuzz_renderer_stream PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_renderer_stream PRIVATE -fsanitize=fuzzer,address,undefined)
endif()

if(QUORVEX_NO_XML)
  message(NOTICE "Left out: fuzz_live_documents (a build without the XML readers)")
else()
  add_executable(fuzz_live_documents ${CMAKE_CURRENT_LIST_DIR}/live_documents_fuzz.cpp)
  target_link_libraries(fuzz_live_documents PRIVATE sceneapi)
  target_compile_options(fuzz_live_documents PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_live_documents PRIVATE -fsanitize=fuzzer,address,undefined)
endif()
