#pragma once

// One frame of a document's drawable model as quadratic-curve points and path records: the layers that take
// part at the frame time, drawn largest index first, through their parent chains, with track mattes wired
// from hidden matte-source records to the records they mask. Precompositions are composed in place at their
// own shifted time; a precomposition that contains itself, directly or through others, draws nothing there.

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/model/layers.hpp"
#include "document/value/affine_matrix.hpp"
#include "render/compose/frame_sink.hpp"

namespace quillmere::plugins::animation {

using lottie::AffineMatrix;
using lottie::ParsedAnimation;
using lottie::ParsedLayer;

struct ComposeOutcome {
  bool over_budget = false;  // content past the frame budget was skipped
};

// Appends the frame at `t` to `curves` and `paths`; indices in the records count from their sizes on entry.
ComposeOutcome compose_frame(const std::vector<ParsedLayer>& layers, const ParsedAnimation& document, float t,
                             const AffineMatrix& matrix, float opacity, std::vector<Vec2>& curves,
                             std::vector<PathGpu>& paths, float width, float height);

// The same onto a sink that already holds part of the frame (precompositions).
void compose_layers(const std::vector<ParsedLayer>& layers, const ParsedAnimation& document, float t,
                    const AffineMatrix& matrix, float opacity, FrameSink& sink);

// The local matrix of each layer index at one time (a later layer of an index replaces an earlier one's),
// and the first layer of each index in list order, which is the one a "parent" names.
struct LocalMatrices {
  std::unordered_map<std::uint32_t, AffineMatrix> matrices;
  std::unordered_map<std::uint32_t, const ParsedLayer*> first_layers;
};

LocalMatrices local_matrices_of(const std::vector<ParsedLayer>& layers, float t);

// The layer's own matrix under those of its parents; a parent that names no layer, or one already met,
// ends the chain. `layers` are the ones `local_matrices` were made of.
AffineMatrix layer_world_matrix(const ParsedLayer& layer, const std::vector<ParsedLayer>& layers,
                                const LocalMatrices& local_matrices, float t);

// One layer's content under `matrix` at `opacity` (0 to 1).
void draw_layer(const ParsedLayer& layer, const ParsedAnimation& document, float t, const AffineMatrix& matrix,
                FrameSink& sink, float opacity);

}  // namespace quillmere::plugins::animation
