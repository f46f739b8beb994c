/*
 * Fixed answers that touch no file: the path check and finish() return true, while the format
 * check, start() and add_frame() return false and leave the error strings as they came.
 */
#include "video_encoder.h"
std::string find_on_path(const std::string&) { return ""; }
bool check_video_path(const std::string&, std::string&) { return true; }
bool check_video_format(const std::string&, const std::string&, std::string&) { return false; }
VideoEncoder::~VideoEncoder() {}
bool VideoEncoder::start(const std::string&, const std::string&, int, int, int, int, std::string&) { return false; }
bool VideoEncoder::add_frame(const std::vector<std::uint8_t>&, const std::vector<std::int16_t>&, std::string&) { return false; }
bool VideoEncoder::finish(std::string&) { return true; }
