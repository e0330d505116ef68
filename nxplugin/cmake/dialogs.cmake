# The dialog files travel with the plug-in: copied next to every deliverable,
# where the plug-in looks for them unless QUORVEX_DIALOG_DIR names a folder.
set(QUORVEX_DIALOG_FILES
  ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/manual_selection.dlx
  ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/settings.dlx)
foreach(target ${QUORVEX_DELIVERABLES})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QUORVEX_DIALOG_FILES} $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endforeach()
