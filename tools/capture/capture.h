// veltrane-capture: the show rendered offline at a fixed frame rate, with no
// sound device (and on Linux no display server); the music is mixed frame by
// frame. The system it runs on comes in through capture_system.h.
#pragma once

int capture_main(int argc, char** argv);
