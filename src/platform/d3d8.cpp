/*
 * Creates Direct3D objects through one replaceable factory, giving null while none is installed.
 */
#include "platform/d3d8.h"

#include <utility>

namespace {
Direct3DFactory installed_factory;
}

void d3d8_install_factory(Direct3DFactory factory) { installed_factory = std::move(factory); }

IDirect3D8* Direct3DCreate8(UINT sdk_version) { return installed_factory ? installed_factory(sdk_version) : nullptr; }
