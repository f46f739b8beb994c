# SPDX-License-Identifier: Zlib
# The show's core links no implementation of the platform (src/backends/): no SDL, no OpenGL,
# no libxmp. The show itself links all three, which shows that the closure
# the configure step wrote sees through private and imported dependencies.
#   cmake -DLINKS=<file from the configure step> -P core_links.cmake
cmake_minimum_required(VERSION 3.25)
include(${LINKS})

set(implementations "^veltrane_(sdl|gl|xmp|windows|stop_signals)$|^PkgConfig::(SDL2|EPOXY|XMP)$|(^|/)lib(SDL|epoxy|GL|EGL|xmp)[^/]*$")

set(faults)
foreach(item ${CORE_LINKS})
  if(item MATCHES "${implementations}")
    list(APPEND faults ${item})
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "veltrane_core links ${faults}")
endif()

foreach(expected veltrane_sdl veltrane_gl veltrane_xmp PkgConfig::SDL2 PkgConfig::EPOXY PkgConfig::XMP)
  if(NOT expected IN_LIST SHOW_LINKS)
    message(FATAL_ERROR "the closure of veltrane misses ${expected}: ${SHOW_LINKS}")
  endif()
endforeach()
