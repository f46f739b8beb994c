# SPDX-License-Identifier: Zlib
# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix threads).
# VELTRANE_WINDOWS_DEPS names the folder where scripts/build-windows.sh keeps
# the static libjpeg-turbo and libxmp; only it and the toolchain's own files
# are searched for libraries and headers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)
set(CMAKE_DLLTOOL ${mingw_prefix}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix} ${VELTRANE_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Try-compiles of a project see the same deps folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELTRANE_WINDOWS_DEPS)

# pkg-config reads only the deps folder's .pc files, never the build machine's.
if(VELTRANE_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${VELTRANE_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
