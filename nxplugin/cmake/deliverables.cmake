# The six deliverables, one per NX release: the whole of nxplugin_core in a
# loadable library without "lib" prefix, set apart only by the JT
# tessellation option (1 for NX 8.5 and 9, 2 from NX 10 on).
if(TARGET nxplugin_core)
  set(QUORVEX_DELIVERABLES)
  foreach(entry nx8.5:1 nx9:1 nx10:2 nx11:2 nx12:2 nx:2)
    string(REPLACE ":" ";" fields ${entry})
    list(GET fields 0 release)
    list(GET fields 1 tess_option)
    set(target quorvex8_${release}_plugin)
    add_library(${target} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/deliverable/ReleaseOption.cpp)
    target_compile_definitions(${target} PRIVATE QUORVEX_JT_TESS_OPTION=${tess_option})
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,nxplugin_core>")
    set_target_properties(${target} PROPERTIES PREFIX "")
    if(NOT WIN32 AND NOT APPLE)
      # NX loads many user-function libraries into one process: each
      # deliverable keeps to its own definitions.
      target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
    endif()
    list(APPEND QUORVEX_DELIVERABLES ${target})
  endforeach()
endif()
