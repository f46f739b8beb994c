# veltrane_embed(<file in src/assets> <symbol>): compiles the file into
# veltrane_core as `assets::<symbol>` (see src/assets/assets.h).
function(veltrane_embed file symbol)
  set(input ${PROJECT_SOURCE_DIR}/src/assets/${file})
  set(output ${PROJECT_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
    COMMENT "Embedding ${file}"
    VERBATIM)
  # The rule lives in the calling folder; a target there runs it for
  # veltrane_core, which is defined elsewhere.
  add_custom_target(embed_${symbol} DEPENDS ${output})
  add_dependencies(veltrane_core embed_${symbol})
  target_sources(veltrane_core PRIVATE ${output})
endfunction()
