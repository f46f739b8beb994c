# Building for the browser with Debian's emscripten: its own toolchain file,
# and VELTRANE_WEB_DEPS, the folder where scripts/build-web.sh keeps the
# static libjpeg-turbo and libxmp built for WebAssembly.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

list(APPEND CMAKE_FIND_ROOT_PATH ${VELTRANE_WEB_DEPS})
# pkg-config's -L paths are outside emscripten's sysroot: with ONLY, CMake
# drops them and the libraries are not found.
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELTRANE_WEB_DEPS)

# pkg-config reads only the deps folder's .pc files, never the build machine's.
if(VELTRANE_WEB_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${VELTRANE_WEB_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
