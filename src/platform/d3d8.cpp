#include "platform/d3d8.h"

#include <utility>

#include "platform/gl/gl_d3d8.h"

namespace {
Direct3DFactory installed_factory;
}

void d3d8_install_factory(Direct3DFactory factory) { installed_factory = std::move(factory); }

IDirect3D8* Direct3DCreate8(UINT sdk_version) {
    if (installed_factory) return installed_factory(sdk_version);
    return gl_direct3d_create(sdk_version);
}
