# SPDX-License-Identifier: Zlib
# veltrane_embed(<file in src/assets> <symbol>): compiles the file into
# veltrane_assets as `assets::<symbol>` (see src/assets/assets.h).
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
  target_sources(veltrane_assets PRIVATE ${output})
endfunction()
