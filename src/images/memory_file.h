// The memory file (size, position, data) the JPEG source reads through. It is
// the same record the music's file callbacks use, declared with them.
#pragma once

#include "music/music.h"
