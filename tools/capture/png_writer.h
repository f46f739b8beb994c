#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes width × height RGB bytes, top row first, as a PNG file; false with
// the reason in error when it cannot.
bool write_png(const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height,
               std::string& error);
