#include "effects/text_scroller.h"

// Not drawn yet: the show runs without it until it is built.
int text_scroller_init() { return 0; }

void text_scroller_render() {}

void text_scroller_release() {}
