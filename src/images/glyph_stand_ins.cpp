// Blank glyph atlases that the generated ones replace: these definitions are
// weak, so the embedded atlases win at link time once they are in the build.
// Remove this file when src/assets/ carries both atlases.
#include "assets/assets.h"

namespace assets {
namespace {
alignas(4) const unsigned char blank_atlas[256 * 256 * 2] = {};
}  // namespace

[[gnu::weak]] extern const EmbeddedFile glyphs_1_raw{blank_atlas, sizeof blank_atlas};
[[gnu::weak]] extern const EmbeddedFile glyphs_2_raw{blank_atlas, sizeof blank_atlas};

}  // namespace assets
