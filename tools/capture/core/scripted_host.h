// SPDX-License-Identifier: Zlib
// The host of the system the capture runs on, with the script's counter and
// events in place of the system's. Of what the system says, only what
// happens to the window reaches the show (see capture_script.h); boxes are
// not shown (their text has gone to stderr).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/capture_script.h"
#include "platform/host.h"

template <typename SystemHost>
class ScriptedHost final : public SystemHost {
public:
    template <typename... Arguments>
    explicit ScriptedHost(CaptureScript& script, Arguments&&... arguments)
        : SystemHost(std::forward<Arguments>(arguments)...), script_(script) {}

    // Called by the message loop when its queue is empty.
    void poll_events(std::vector<HostEvent>& events) override {
        std::vector<HostEvent> from_system;
        SystemHost::poll_events(from_system);
        for (HostEvent event : from_system)
            if (event == HostEvent::Activated || event == HostEvent::Deactivated) events.push_back(event);
        switch (script_.next()) {
        case CaptureScript::Step::PressEscape: events.push_back(HostEvent::EscapePressed); break;
        case CaptureScript::Step::Close: events.push_back(HostEvent::CloseRequested); break;
        case CaptureScript::Step::NextFrame: break;
        }
    }

    void message_box(const char*, const char*) override {}
    std::int64_t performance_counter() override { return script_.counter(); }
    std::int64_t performance_frequency() override { return script_.frequency(); }

private:
    CaptureScript& script_;
};
