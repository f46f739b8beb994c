# SPDX-License-Identifier: Zlib
# Building for the browser with Debian's emscripten: its own toolchain file,
# and VELTRANE_WEB_DEPS, the folder where scripts/build-web.sh keeps the
# static libjpeg-turbo and libxmp built for WebAssembly.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# The deps folder is a root of its own: the libraries pkg-config names there
# are found although emscripten's toolchain searches only inside its roots.
list(APPEND CMAKE_FIND_ROOT_PATH ${VELTRANE_WEB_DEPS})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELTRANE_WEB_DEPS)

# pkg-config reads only the deps folder's .pc files, never the build machine's.
if(VELTRANE_WEB_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${VELTRANE_WEB_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
