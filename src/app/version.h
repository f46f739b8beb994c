#pragma once

// Said by --version of the show and of veltrane-capture.
constexpr char kVeltraneVersion[] = "1.0.0";
