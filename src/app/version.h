// SPDX-License-Identifier: Zlib
#pragma once

// Said by --version of the show and of veltrane-capture: the project's version
// (CMakeLists.txt) and the commit it was built from, e.g. "1.0.0 (commit 31acef7)".
// Defined in a source the build writes (cmake/write_version.cmake).
extern const char kVeltraneVersion[];
