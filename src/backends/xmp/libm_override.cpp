// The system's libxmp calls libm's pow and log through the dynamic linker,
// which finds an executable's own definitions first. Linked into every
// executable with the player (see CMakeLists.txt), these take libm's place
// for every library in the process: Mesa and SDL get them too, which is why
// they give the C library's special values.
#include "backends/xmp/portable_math.h"

extern "C" {
double pow(double x, double y) { return portable_pow(x, y); }
double log(double x) { return portable_log(x); }
}
