# Each folder of the house is seen by its include path alone: a target that
# links a folder's library includes that folder's headers as "FOLDER/x.h",
# and no other folder of the source tree, so that a program cannot reach
# into another program (tests/layering_test.sh checks the includes too).
#
# contestlog_folder_headers(TARGET): TARGET's folder, under the name of its
# folder, on the include path of TARGET and of all that link it. The folder
# is reached through a link in the build tree, a root of its own.
function(contestlog_folder_headers target)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(root ${PROJECT_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
