# The registry export reader, fed with arbitrary file bytes.
add_executable(fuzz_registry registry_fuzz.cpp)
target_link_libraries(fuzz_registry PRIVATE sceneapi)
target_compile_options(fuzz_registry PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_registry PRIVATE -fsanitize=fuzzer,address,undefined)
