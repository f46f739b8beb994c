// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "display/device.h"
#include "fake_host.h"
#include "platform/install.h"
#include "recording_device.h"

namespace {

// The parts of the present parameters in which candidates differ. The defaulted == lets whole
// lists of attempts be compared in one EXPECT_EQ, order included.
struct Tried {
    D3DFORMAT format;
    UINT refresh;
    D3DFORMAT depth;
    bool operator==(const Tried&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, as it is in Tried's own namespace, and
// prints readable attempts when lists differ.
std::ostream& operator<<(std::ostream& out, const Tried& t) {
    return out << "{" << t.format << ", " << t.refresh << " Hz, depth " << t.depth << "}";
}

class DeviceCreation : public testing::Test {
protected:
    void SetUp() override { adapter_->modes.clear(); }
    // device_release comes first, while the adapter is still held by the test; the Release after
    // it gives up the test's own reference.
    void TearDown() override {
        device_release();
        adapter_->Release();
    }

    // Runs device creation; the message it failed with, or "" on success.
    std::string create() {
        const char* failure = device_create(nullptr);
        return failure ? failure : "";
    }

    // Attempts stand in the order of the calls and add up over several create() calls until a test
    // clears create_device_calls.
    std::vector<Tried> tried() const {
        std::vector<Tried> result;
        for (const auto& [parameters, flags] : adapter_->create_device_calls)
            result.push_back({parameters.BackBufferFormat, parameters.FullScreen_RefreshRateInHz,
                              parameters.AutoDepthStencilFormat});
        return result;
    }

    FakeHost host_;
    // Counts its references as a COM object does, so it is given up with Release in TearDown and
    // not with delete. It must be declared before platform_, whose initialiser uses it.
    TestAdapter* adapter_ = new TestAdapter;
    const InstalledPlatform platform_{{.host = &host_, .direct3d = test_adapter_factory(adapter_)}};
};

TEST_F(DeviceCreation, CandidatesAreTriedByFormatThenRefreshThenDepth) {
    adapter_->modes = {{1024, 768, 85, D3DFMT_X8R8G8B8},
                       {1024, 768, 60, D3DFMT_X8R8G8B8},
                       {1024, 768, 75, D3DFMT_X8R8G8B8},
                       {1024, 768, 60, D3DFMT_R5G6B5},
                       {1024, 768, 0, D3DFMT_A8R8G8B8}};
    adapter_->depth_format_result = [](D3DFORMAT format, D3DFORMAT depth) {
        return format == D3DFMT_A8R8G8B8 && depth == D3DFMT_D32 ? D3DERR_NOTAVAILABLE : D3D_OK;
    };
    // Refusing every device makes creation go through its whole list. Five modes give five
    // attempts: a mode gets one depth format, D32 where the adapter allows it and D16 otherwise,
    // and a refused device is not tried again with another depth.
    adapter_->create_device_result = [](const D3DPRESENT_PARAMETERS&) { return D3DERR_NOTAVAILABLE; };

    EXPECT_EQ(create(), "No valid video mode found");
    EXPECT_EQ(tried(), (std::vector<Tried>{{D3DFMT_A8R8G8B8, 0, D3DFMT_D16},
                                           {D3DFMT_X8R8G8B8, 60, D3DFMT_D32},
                                           {D3DFMT_X8R8G8B8, 75, D3DFMT_D32},
                                           {D3DFMT_X8R8G8B8, 85, D3DFMT_D32},
                                           {D3DFMT_R5G6B5, 60, D3DFMT_D32}}));
}

TEST_F(DeviceCreation, FirstAcceptedCandidateGivesTheDeviceAndItsParameters) {
    adapter_->modes = {{1024, 768, 75, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}};
    // 60 Hz is listed second but tried first; its refusal makes the 75 Hz mode the second call,
    // which is the one whose parameters are checked below.
    adapter_->create_device_result = [](const D3DPRESENT_PARAMETERS& p) {
        return p.FullScreen_RefreshRateInHz == 60 ? D3DERR_NOTAVAILABLE : D3D_OK;
    };

    EXPECT_EQ(create(), "");
    ASSERT_EQ(adapter_->create_device_calls.size(), 2u);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device, adapter_->device);

    const D3DPRESENT_PARAMETERS& p = adapter_->create_device_calls[1].first;
    EXPECT_EQ(p.BackBufferWidth, 1024u);
    EXPECT_EQ(p.BackBufferHeight, 768u);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(p.BackBufferCount, 0u);
    EXPECT_EQ(p.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(p.hDeviceWindow, nullptr);
    EXPECT_EQ(p.Windowed, FALSE);
    EXPECT_EQ(p.EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D32);
    EXPECT_EQ(p.Flags, 0u);
    EXPECT_EQ(p.FullScreen_RefreshRateInHz, 75u);
    EXPECT_EQ(p.FullScreen_PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
}

TEST_F(DeviceCreation, ModesThatFailATestAreSkipped) {
    // Five modes each fail one test and the sixth is left, so tried() must hold a single attempt.
    adapter_->modes = {{800, 600, 60, D3DFMT_X8R8G8B8},    // wrong size
                       {1024, 768, 60, D3DFMT_D16},        // not a display format
                       {1024, 768, 60, D3DFMT_A1R5G5B5},   // refused by CheckDeviceType
                       {1024, 768, 256, D3DFMT_X8R8G8B8},  // refresh above 255
                       {1024, 768, 70, D3DFMT_R5G6B5},     // no depth format
                       {1024, 768, 72, D3DFMT_A4R4G4B4}};  // D32 fits but does not match: D16
    adapter_->device_type_result = [](D3DFORMAT f) { return f == D3DFMT_A1R5G5B5 ? D3DERR_NOTAVAILABLE : D3D_OK; };
    // The depth argument is ignored, so R5G6B5 is refused D16 as well as D32 and has nothing to
    // fall back on.
    adapter_->depth_format_result = [](D3DFORMAT f, D3DFORMAT) {
        return f == D3DFMT_R5G6B5 ? D3DERR_NOTAVAILABLE : D3D_OK;
    };
    adapter_->depth_match_result = [](D3DFORMAT, D3DFORMAT depth) {
        return depth == D3DFMT_D32 ? D3DERR_NOTAVAILABLE : D3D_OK;
    };

    EXPECT_EQ(create(), "");
    EXPECT_EQ(tried(), (std::vector<Tried>{{D3DFMT_A4R4G4B4, 72, D3DFMT_D16}}));
}

TEST_F(DeviceCreation, NoUsableModeShowsItsMessageWithoutCreateDevice) {
    // An empty list and a list with a mode of the wrong size must end alike. create_device_calls
    // is not cleared between them, so the check in the second round covers both.
    for (auto modes : {std::vector<D3DDISPLAYMODE>{}, std::vector<D3DDISPLAYMODE>{{1280, 1024, 60, D3DFMT_X8R8G8B8}}}) {
        adapter_->modes = modes;
        EXPECT_EQ(create(), "No valid video mode found");
        EXPECT_TRUE(adapter_->create_device_calls.empty());
        device_release();  // the shell's shutdown would release the Direct3D object
    }
}

TEST_F(DeviceCreation, VertexProcessingFollowsTheCapabilities) {
    struct Case {
        DWORD dev_caps;
        float max_point_size;
        HRESULT caps_result;
        DWORD expected;
    };
    // Hardware vertex processing needs both the capability bit and a point size above 1: exactly
    // 1.0 gives mixed, 1.0001 gives hardware. Without the bit, or when reading the capabilities
    // fails, the result is software, even if the bit is set in the structure.
    const Case cases[] = {
        {D3DDEVCAPS_HWTRANSFORMANDLIGHT, 1.0f, D3D_OK, D3DCREATE_MIXED_VERTEXPROCESSING},
        {D3DDEVCAPS_HWTRANSFORMANDLIGHT, 1.0001f, D3D_OK, D3DCREATE_HARDWARE_VERTEXPROCESSING},
        {0, 256.0f, D3D_OK, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {D3DDEVCAPS_HWTRANSFORMANDLIGHT, 64.0f, D3DERR_INVALIDCALL, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
    };
    adapter_->modes = {{1024, 768, 0, D3DFMT_X8R8G8B8}};
    for (const Case& c : cases) {
        adapter_->caps.DevCaps = c.dev_caps;
        adapter_->caps.MaxPointSize = c.max_point_size;
        adapter_->caps_result = c.caps_result;
        // Clearing makes at(0) below the call of this round; the release at the end lets the next
        // create() start without a device.
        adapter_->create_device_calls.clear();
        ASSERT_EQ(create(), "");
        EXPECT_EQ(vertex_processing_mode, c.expected);
        EXPECT_EQ(adapter_->create_device_calls.at(0).second, c.expected);
        device_release();
    }
}

// In a window the display modes do not matter (SetUp leaves none): the
// desktop's format does.
TEST_F(DeviceCreation, WindowedDeviceTakesTheDesktopsFormatAndItsDepthFormat) {
    // The desktop gives its format but not its size: the back buffer checked at the end is still
    // 1024×768.
    adapter_->desktop = {1920, 1080, 60, D3DFMT_R5G6B5};
    adapter_->depth_match_result = [](D3DFORMAT, D3DFORMAT depth) {
        return depth == D3DFMT_D32 ? D3DERR_NOTAVAILABLE : D3D_OK;
    };
    adapter_->caps.MaxPointSize = 1.0f;

    ASSERT_EQ(device_create_windowed(nullptr), nullptr);
    EXPECT_EQ(device, adapter_->device);
    EXPECT_EQ(vertex_processing_mode, D3DCREATE_MIXED_VERTEXPROCESSING);
    // Adapter 0, device type 1, then D3DFMT_R5G6B5 (23) as both display and back buffer format,
    // and 1 for windowed.
    EXPECT_NE(std::find(adapter_->log.begin(), adapter_->log.end(), "CheckDeviceType(0, 1, 23, 23, 1)"),
              adapter_->log.end());
    EXPECT_EQ(tried(), (std::vector<Tried>{{D3DFMT_R5G6B5, 0, D3DFMT_D16}}));
    EXPECT_EQ(adapter_->create_device_calls.at(0).second, D3DCREATE_MIXED_VERTEXPROCESSING);
    // What differs from a full-screen device: only a copying swap chain
    // presents into part of a window, and a window has no rate or interval.
    const D3DPRESENT_PARAMETERS& p = adapter_->create_device_calls[0].first;
    EXPECT_EQ(p.Windowed, TRUE);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_COPY);
    EXPECT_EQ(p.FullScreen_PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
    EXPECT_EQ(p.BackBufferWidth, 1024u);
    EXPECT_EQ(p.BackBufferHeight, 768u);
}

TEST_F(DeviceCreation, WindowedDeviceThatCannotBeHadEndsWithNoValidVideoMode) {
    // The rows break one step after another of the windowed path: desktop mode, its format, the
    // depth format, the device. The lambdas capture nothing, which is what lets them convert to
    // plain function pointers.
    const std::vector<std::pair<const char*, void (*)(TestAdapter&)>> cases = {
        {"no desktop mode", [](TestAdapter& a) { a.desktop_result = D3DERR_INVALIDCALL; }},
        {"desktop format refused",
         [](TestAdapter& a) { a.device_type_result = [](D3DFORMAT) { return D3DERR_NOTAVAILABLE; }; }},
        {"no depth format",
         [](TestAdapter& a) { a.depth_format_result = [](D3DFORMAT, D3DFORMAT) { return D3DERR_NOTAVAILABLE; }; }},
        {"device refused",
         [](TestAdapter& a) {
             a.create_device_result = [](const D3DPRESENT_PARAMETERS&) { return D3DERR_NOTAVAILABLE; };
         }},
    };
    for (const auto& [what, arrange] : cases) {
        SCOPED_TRACE(what);
        // A new adapter for each row, so that a failure arranged for one does not carry over to
        // the next.
        auto* adapter = new TestAdapter;
        arrange(*adapter);
        {
            // Takes the place of the fixture's Direct3D within this block. device_release runs
            // inside it, while the adapter still has the test's own reference.
            const InstalledPlatform this_adapter({.direct3d = test_adapter_factory(adapter)});
            const char* failure = device_create_windowed(nullptr);
            EXPECT_STREQ(failure ? failure : "", "No valid video mode found");
            EXPECT_EQ(device, nullptr);
            device_release();
        }
        adapter->Release();
    }
}

TEST_F(DeviceCreation, MissingDirect3DEndsWithItsMessageAndReleaseCopes) {
    // The return type is written out because nullptr alone would be deduced as std::nullptr_t.
    const InstalledPlatform no_direct3d({.direct3d = [](UINT) -> IDirect3D8* { return nullptr; }});
    EXPECT_EQ(create(), "DirectX 8 needed");
    EXPECT_STREQ(device_create_windowed(nullptr), "DirectX 8 needed");
    EXPECT_EQ(direct3d, nullptr);
    EXPECT_EQ(device, nullptr);
    device_release();
}

TEST_F(DeviceCreation, ReleaseGivesUpBothReferences) {
    adapter_->modes = {{1024, 768, 0, D3DFMT_X8R8G8B8}};
    ASSERT_EQ(create(), "");
    device_release();
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(direct3d, nullptr);
    // Only the test's own references are left.
    EXPECT_EQ(adapter_->device->AddRef(), 2u);
    adapter_->device->Release();
    EXPECT_EQ(adapter_->AddRef(), 2u);
    adapter_->Release();
}

}  // namespace
