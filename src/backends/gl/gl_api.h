// The OpenGL headers the layer is written against: libepoxy's, which load
// every entry point of the context at run time.
#pragma once

#include <epoxy/gl.h>
