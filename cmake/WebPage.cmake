# SPDX-License-Identifier: Zlib
# veltrane_web_page(<name> <page> <source>...): <name>.html, one page holding
# everything (the WebAssembly inlined), that plays opened from disk as well
# as from a server: the show's core on the browser's host, WebGL 2 and Web
# Audio, driven by the page's own script (<page>, with app/web_loop.cpp)
# from the entry point among the sources.
function(veltrane_web_page name page)
  add_executable(${name} ${ARGN} ${PROJECT_SOURCE_DIR}/src/app/web_loop.cpp)
  target_link_libraries(${name} PRIVATE veltrane_core veltrane_web veltrane_xmp)
  set_target_properties(${name} PROPERTIES SUFFIX .html LINK_DEPENDS ${page})
  # Debian's emscripten has no HTML minifier: the page stays as written.
  target_link_options(${name} PRIVATE --shell-file ${page} -sSINGLE_FILE=1 -sMINIFY_HTML=0 -sENVIRONMENT=web
                      -sALLOW_MEMORY_GROWTH=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)
endfunction()
