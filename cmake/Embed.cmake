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
  # The generated source is compiled where its rule lives: a custom command's
  # output is only buildable by targets of the same directory.
  add_library(embedded_${symbol} OBJECT ${output})
  target_include_directories(embedded_${symbol} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_sources(veltrane_core PRIVATE $<TARGET_OBJECTS:embedded_${symbol}>)
endfunction()
