# The six deliverables, one per NX release: the whole of nxplugin_core in a
# loadable library without "lib" prefix, set apart only by the JT
# tessellation option (1 for NX 8.5 and 9, 2 from NX 10 on). Each exports
# its three entry points and nothing else.
#
# Beside each, on POSIX, a test build (name ending in _testhooks) that also
# exports the hook table the plug-in tests reach inside a loaded copy with.
#
# The dialog files travel with the plug-in: copied next to every deliverable,
# where the plug-in looks for them unless QUORVEX_DIALOG_DIR names a folder.
set(QUORVEX_DIALOG_FILES
  ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/manual_selection.dlx
  ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/settings.dlx)

function(quorvex_add_deliverable target tess_option export_map)
  add_library(${target} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/deliverable/ReleaseOption.cpp ${ARGN})
  target_compile_definitions(${target} PRIVATE QUORVEX_JT_TESS_OPTION=${tess_option})
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,nxplugin_core>")
  set_target_properties(${target} PROPERTIES PREFIX "")
  if(NOT WIN32 AND NOT APPLE)
    # NX loads many user-function libraries into one process: each
    # deliverable keeps to its own definitions.
    target_link_options(${target} PRIVATE -Wl,-Bsymbolic -Wl,--version-script=${export_map})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${export_map})
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QUORVEX_DIALOG_FILES} $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()

set(QUORVEX_DELIVERABLES)
set(QUORVEX_TEST_DELIVERABLES)
foreach(entry nx8.5:1 nx9:1 nx10:2 nx11:2 nx12:2 nx:2)
  string(REPLACE ":" ";" fields ${entry})
  list(GET fields 0 release)
  list(GET fields 1 tess_option)
  set(target quorvex8_${release}_plugin)
  quorvex_add_deliverable(${target} ${tess_option} ${CMAKE_CURRENT_SOURCE_DIR}/deliverable/entry_points.map)
  list(APPEND QUORVEX_DELIVERABLES ${target})
  if(NOT WIN32)
    quorvex_add_deliverable(${target}_testhooks ${tess_option}
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/test_hooks.map
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/TestHooks.cpp)
    target_include_directories(${target}_testhooks PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/support)
    list(APPEND QUORVEX_TEST_DELIVERABLES ${target}_testhooks)
  endif()
endforeach()
