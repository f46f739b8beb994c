#include "platform/install.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

Platform installed;

[[noreturn]] void missing(const char* what) {
    std::fprintf(stderr, "veltrane: no %s was installed before the show needed one.\n", what);
    std::abort();
}

}  // namespace

InstalledPlatform::InstalledPlatform(Platform platform) : previous_(installed) {
#ifndef _WIN32
    if (platform.host) installed.host = platform.host;
    if (platform.direct3d) installed.direct3d = std::move(platform.direct3d);
#endif
    if (platform.player) installed.player = platform.player;
}

InstalledPlatform::~InstalledPlatform() { installed = std::move(previous_); }

Player& current_player() {
    if (!installed.player) missing("music player");
    return *installed.player;
}

#ifndef _WIN32

Host& current_host() {
    if (!installed.host) missing("host");
    return *installed.host;
}

IDirect3D8* Direct3DCreate8(UINT sdk_version) { return installed.direct3d ? installed.direct3d(sdk_version) : nullptr; }

#endif
