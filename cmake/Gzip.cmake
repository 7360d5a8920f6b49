include_guard(GLOBAL)
# contestlog_gzip(OUTPUT_VAR SOURCE NAME): compresses SOURCE into NAME.gz in
# the current build folder at build time and sets OUTPUT_VAR to its path.
# gzip -9n: the best compression, and no name or time stamp in the header, so
# the same source gives the same bytes (a package built twice is the same).
find_program(CONTESTLOG_GZIP gzip REQUIRED)

function(contestlog_gzip output_var source name)
  set(plain ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(
    OUTPUT ${plain}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
    COMMAND ${CONTESTLOG_GZIP} -9nf ${plain}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  set(${output_var} ${plain}.gz PARENT_SCOPE)
endfunction()
