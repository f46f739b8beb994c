// SPDX-License-Identifier: Zlib
// Puts a recording device in place of the show's device for one test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/device.h"
#include "recording_device.h"

class OnRecordingDevice : public testing::Test {
protected:
    void SetUp() override {
        recorder_ = new RecordingDevice;
        device = recorder_;
    }
    void TearDown() override {
        device = nullptr;
        recorder_->Release();
    }

    // The calls recorded since the last time this was asked.
    std::vector<std::string> take_calls() {
        std::vector<std::string> calls = recorder_->calls();
        recorder_->clear_calls();
        return calls;
    }

    RecordingDevice* recorder_ = nullptr;
};
