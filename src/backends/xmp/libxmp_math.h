// SPDX-License-Identifier: Zlib
/* Put ahead of every source of libxmp when it is built from its source
 * (scripts/static-deps.sh): libxmp then calls our pow and log (see
 * portable_math.h). The C library's <math.h> comes first, with its own names:
 * glibc's cannot be read with pow and log already renamed, and libxmp's own
 * includes of it then add nothing. */
#include <math.h>

#include "backends/xmp/portable_math.h"

#define pow portable_pow
#define log portable_log
