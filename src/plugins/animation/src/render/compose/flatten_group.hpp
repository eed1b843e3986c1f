#pragma once

// One shape group at a frame time becomes curve points and path records: its paths (items from last to
// first) take the group's first fill and first stroke; nested groups are drawn, with their own paints, at
// their place in that walk, so before the outer group's paths.

#include "document/model/shapes.hpp"
#include "document/value/affine_matrix.hpp"
#include "render/compose/frame_sink.hpp"

namespace quillmere::plugins::animation {

// `opacity` is the layer's, 0 to 1.
void flatten_group(const lottie::ParsedGroup& group, float t, const lottie::AffineMatrix& parent, FrameSink& sink,
                   float opacity);

}  // namespace quillmere::plugins::animation
