// SPDX-License-Identifier: Zlib
// What an entry point gives the show to run on, put in place by one call:
// the host and the Direct3D that our Win32 and Direct3D 8 stand in on, and
// the player the music plays on. On Windows, Windows itself is the host, and
// the Direct3D is the system's behind a wrapper of the Windows backend's.
#pragma once

#include "platform/d3d8.h"
#include "platform/messages.h"
#include "platform/player.h"

#ifndef _WIN32
#include "platform/host.h"
#endif

struct Platform {
#ifndef _WIN32
    Host* host = nullptr;
#endif
    Direct3DFactory direct3d;  // what Direct3DCreate8 returns
    Player* player = nullptr;
    MessageSink messages;  // where say() sends what the platform says
};

// Puts in place what it is given for as long as it lives, then puts back
// what was there before; what it is not given stays as it was. Nothing is in
// place to begin with: the platform falls back on no implementation.
class InstalledPlatform {
public:
    explicit InstalledPlatform(Platform platform);
    ~InstalledPlatform();
    InstalledPlatform(const InstalledPlatform&) = delete;
    InstalledPlatform& operator=(const InstalledPlatform&) = delete;

private:
    Platform previous_;
};
