// SPDX-License-Identifier: Zlib
// The capture in a browser's page (capture_page.html): the page's host with
// the script's counter and events, the OpenGL Direct3D on the canvas's WebGL
// 2, and the files in the page's memory, where scripts/browser-capture.sh
// takes them from. The page cannot wait for the show to end inside one call,
// so it runs the show turn by turn (app/web_loop.cpp) between the capture's
// start and its finish.
#include <emscripten/emscripten.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell.h"
#include "backends/gl/gl_d3d8.h"
#include "backends/web/web_gl.h"
#include "backends/web/web_host.h"
#include "cli/capture.h"
#include "core/scripted_host.h"
#include "platform/install.h"

namespace {

// Everything of the capture that lives from its start to its finish.
struct PageCapture {
    Capture capture;
    std::optional<ScriptedHost<WebHost>> host;
    std::optional<InstalledPlatform> platform;
};

// The canvas keeps its one WebGL context for the page's life.
WebGlWindows windows;
std::unique_ptr<PageCapture> current;

std::vector<std::string> lines_of(const char* text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

extern "C" {

// Starts a capture with veltrane-capture's arguments, one a line. Returns -1
// when the show is to run now (the page turns it, then calls the finish), or
// the status to end with when it is not; a show that ends during its start
// tells the page as any show's end does.
EMSCRIPTEN_KEEPALIVE int veltrane_capture_start(const char* arguments) {
    current = std::make_unique<PageCapture>();
    int status = 0;
    if (!current->capture.begin(lines_of(arguments), status)) {
        current.reset();
        return status;
    }
    Capture& capture = current->capture;
    current->host.emplace(capture.script());
    const CaptureSize frame = capture.frame_size();
    const GlDrawing gl_drawing{
        .width = frame.width,
        .height = frame.height,
        .frames = capture.drawing() == FrameDrawing::Drawn ? GlFrames::Drawn : GlFrames::Nothing};
    current->platform.emplace(Platform{.host = &*current->host,
                                       .direct3d = gl_direct3d_factory(windows, capture.frame_hook(), gl_drawing),
                                       .player = &capture.player()});
    shell_start();
    return -1;
}

// After the show has ended with the status given: finishes the files and
// returns the status to end with.
EMSCRIPTEN_KEEPALIVE int veltrane_capture_finish(int show_status) {
    if (!current) return 1;
    current->platform.reset();
    current->host.reset();
    const int status = current->capture.end(show_status);
    current.reset();
    return status;
}
}

int main() { return 0; }
