/*
 * Turns a list of layers at one moment into path records appended to a FrameSink, back to front.
 * Each list is drawn in two passes: matte sources first, hidden but kept as records, then the
 * other layers, whose records are pointed at the source's range. A precomposition layer calls
 * compose_layers again with its asset's layers, so matte indices and parents are resolved within
 * one list at a time. The sink is shared through the whole recursion and carries the records, the
 * stack of open assets and the drawing budget.
 */
#include "render/compose/compose_frame.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "document/value/keyframe_eval.hpp"
#include "render/compose/flatten_group.hpp"

namespace quillmere::plugins::animation {
namespace {

using lottie::ParsedAsset;

// A run of consecutive path records in the sink; a count of zero means that the layer drew
// nothing.
struct RecordRange {
  std::size_t start = 0;
  std::size_t count = 0;
};

// Track-matte modes that keep what lies outside the source.
bool inverted_matte(std::int32_t mode) { return mode == 2 || mode == 4; }

// The out point is exclusive: with in 0 and out 30 a layer draws at 29.9 but not at 30, so a layer
// that starts at 30 can follow it without both being drawn.
bool takes_part(const ParsedLayer& layer, float t) { return !(layer.in_point > t || t >= layer.out_point); }

// Later records are blended over earlier ones, so indices 1, 2, 3 are drawn as 3, 2, 1 and layer 1
// ends on top. The result points into `layers`, which must not be resized while it is in use.
std::vector<const ParsedLayer*> draw_order(const std::vector<ParsedLayer>& layers) {
  std::vector<const ParsedLayer*> order;
  order.reserve(layers.size());
  for (const ParsedLayer& layer : layers) order.push_back(&layer);
  // Largest index first; equal indices keep their list order (the pointers run in list order).
  std::sort(order.begin(), order.end(), [](const ParsedLayer* a, const ParsedLayer* b) {
    return a->index != b->index ? a->index > b->index : a < b;
  });
  return order;
}

// A layer right after a matte source, with a matte mode of its own, is masked by that source (the last of a
// run of sources).
std::unordered_map<std::uint32_t, std::uint32_t> implied_matte_sources(const std::vector<ParsedLayer>& layers) {
  // Works in list order, not draw order. For source 1, source 2, then layers 3 and 4 that both
  // have a matte mode, the result is 3 masked by 2 and nothing for 4, since the first ordinary
  // layer clears the pending source whether it uses it or not.
  std::unordered_map<std::uint32_t, std::uint32_t> sources;
  bool pending = false;
  std::uint32_t pending_source = 0;
  for (const ParsedLayer& layer : layers) {
    if (layer.is_matte) {
      pending = true;
      pending_source = layer.index;
      continue;
    }
    if (pending && layer.matte_mode) sources.insert_or_assign(layer.index, pending_source);
    pending = false;
  }
  return sources;
}

float layer_opacity(const ParsedLayer& layer, float t, float composition_opacity) {
  // Layer opacity is a percentage and is clamped before the composition's factor is applied: 50
  // inside a composition at 0.5 gives 0.25, and 120 counts as 100.
  return std::clamp(lottie::eval_scalar(layer.opacity, t) / 100.0f, 0.0f, 1.0f) * composition_opacity;
}

// Draws the layer and returns the records it appended.
RecordRange draw_placed(const ParsedLayer& layer, const std::vector<ParsedLayer>& layers,
                        const ParsedAnimation& document, float t, const AffineMatrix& composition,
                        float composition_opacity, const LocalMatrices& local, FrameSink& sink) {
  const AffineMatrix matrix = concat(composition, layer_world_matrix(layer, layers, local, t));
  // Records are only appended, so the difference in next_path covers all that the layer drew,
  // nested precompositions included.
  const std::size_t before = sink.next_path();
  draw_layer(layer, document, t, matrix, sink, layer_opacity(layer, t, composition_opacity));
  return {before, sink.next_path() - before};
}

const ParsedAsset* find_asset(const ParsedAnimation& document, const std::string& id) {
  for (const ParsedAsset& asset : document.assets) {
    if (asset.id == id) return &asset;
  }
  return nullptr;
}

void draw_precomposition(const lottie::PrecompContent& content, const ParsedLayer& layer,
                         const ParsedAnimation& document, float t, const AffineMatrix& matrix, FrameSink& sink,
                         float opacity) {
  const ParsedAsset* asset = find_asset(document, content.asset_id);
  if (asset == nullptr) return;
  std::vector<std::string_view>& stack = sink.asset_stack();
  // An asset inside itself would recurse without end; a deep but finite nesting multiplies the work.
  if (stack.size() >= max_precomposition_depth) return;
  if (std::find(stack.begin(), stack.end(), std::string_view(asset->id)) != stack.end()) return;
  // The stack holds only the assets now open, so the same asset may appear twice side by side but
  // not inside itself. The view stays valid because the document owns the id.
  stack.push_back(asset->id);
  // Nested layers run on their own clock: at t = 40 a precomposition that starts at 10 shows its
  // time 30.
  compose_layers(asset->layers, document, t - layer.start_time, matrix, opacity, sink);
  stack.pop_back();
}

}  // namespace

LocalMatrices local_matrices_of(const std::vector<ParsedLayer>& layers, float t) {
  LocalMatrices local;
  local.matrices.reserve(layers.size());
  local.first_layers.reserve(layers.size());
  for (const ParsedLayer& layer : layers) {
    // Layers that share an index are treated differently by the two maps: the matrix of the last
    // one is kept, but the first one is kept as the layer whose parent continues the chain.
    local.matrices.insert_or_assign(layer.index, lottie::transform_matrix(layer.transform, t));
    local.first_layers.emplace(layer.index, &layer);
  }
  return local;
}

AffineMatrix layer_world_matrix(const ParsedLayer& layer, const std::vector<ParsedLayer>& /*layers*/,
                                const LocalMatrices& local_matrices, float t) {
  // The layer's own matrix is computed afresh rather than looked up by index, since the stored one
  // may belong to another layer with the same index. Each parent is then multiplied on the left,
  // so the child's transform applies first. The walk ends at a layer without a parent, an index
  // not in this list, or a parent already visited, and keeps what it has gathered so far.
  AffineMatrix world = lottie::transform_matrix(layer.transform, t);
  // Chains are short in practice; a long one switches to a hashed set so that it stays linear.
  constexpr std::size_t short_chain = 16;
  std::array<std::uint32_t, short_chain> recent{};
  std::size_t recent_count = 0;
  std::unordered_set<std::uint32_t> visited;
  // Tests and records in one step. The first 16 parents are searched in the array; storing the
  // 16th copies them all into the set, so the 17th and later are checked against the complete
  // history.
  const auto seen_before = [&](std::uint32_t parent) {
    if (recent_count < short_chain) {
      if (std::find(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(recent_count), parent) !=
          recent.begin() + static_cast<std::ptrdiff_t>(recent_count)) {
        return true;
      }
      recent[recent_count++] = parent;
      if (recent_count == short_chain) visited.insert(recent.begin(), recent.end());
      return false;
    }
    return !visited.insert(parent).second;
  };
  const ParsedLayer* current = &layer;
  while (current->parent) {
    const std::uint32_t parent = *current->parent;
    if (seen_before(parent)) break;
    const auto found = local_matrices.first_layers.find(parent);
    if (found == local_matrices.first_layers.end()) break;
    const ParsedLayer* parent_layer = found->second;
    const auto stored = local_matrices.matrices.find(parent);
    world = concat(stored == local_matrices.matrices.end() ? AffineMatrix::identity() : stored->second, world);
    current = parent_layer;
  }
  return world;
}

void draw_layer(const ParsedLayer& layer, const ParsedAnimation& document, float t, const AffineMatrix& matrix,
                FrameSink& sink, float opacity) {
  // Each layer, nested ones included, asks the sink for leave before drawing, and a refusal skips
  // it with no records added.
  if (!sink.take_layer_draw()) return;
  if (const auto* shapes = std::get_if<lottie::ShapeContent>(&layer.content)) {
    // Groups go last to first, so the first group in the list is drawn last and ends on top.
    // Content that is neither shapes nor a precomposition draws nothing.
    for (auto group = shapes->groups.rbegin(); group != shapes->groups.rend(); ++group) {
      flatten_group(*group, t, matrix, sink, opacity);
    }
  } else if (const auto* precomposition = std::get_if<lottie::PrecompContent>(&layer.content)) {
    draw_precomposition(*precomposition, layer, document, t, matrix, sink, opacity);
  }
}

void compose_layers(const std::vector<ParsedLayer>& layers, const ParsedAnimation& document, float t,
                    const AffineMatrix& matrix, float opacity, FrameSink& sink) {
  if (sink.exhausted() || layers.empty()) return;
  const LocalMatrices local = local_matrices_of(layers, t);
  const std::vector<const ParsedLayer*> order = draw_order(layers);
  const auto implied_sources = implied_matte_sources(layers);

  // Sources are drawn in a pass of their own because a layer can be drawn before its source in
  // index order, and the source's range must be known by then.
  std::unordered_map<std::uint32_t, RecordRange> matte_ranges;
  for (const ParsedLayer* layer : order) {
    if (!layer->is_matte || !takes_part(*layer, t)) continue;
    const RecordRange drawn = draw_placed(*layer, layers, document, t, matrix, opacity, local, sink);
    for (std::size_t i = 0; i < drawn.count; ++i) {
      PathGpu& path = sink.path_at(drawn.start + i);
      // Without the visible flag the shader skips the record when it blends a cell, yet still
      // reads its coverage as a matte. The matte range is cleared as well.
      path.flags &= ~PATH_FLAG_VISIBLE;
      path.matte_path_start = -1;
      path.matte_path_count = 0;
    }
    if (drawn.count > 0) matte_ranges.insert_or_assign(layer->index, drawn);
  }

  for (const ParsedLayer* layer : order) {
    if (layer->is_matte || !takes_part(*layer, t)) continue;
    const RecordRange drawn = draw_placed(*layer, layers, document, t, matrix, opacity, local, sink);
    if (!layer->matte_mode || drawn.count == 0) continue;
    // An explicit matte parent wins over the source implied by list order.
    std::optional<std::uint32_t> source = layer->matte_parent;
    if (!source) {
      const auto implied = implied_sources.find(layer->index);
      if (implied != implied_sources.end()) source = implied->second;
    }
    if (!source) continue;
    const auto range = matte_ranges.find(*source);
    // A source that is outside its time span or drew nothing has no range, and the layer is then
    // left unmasked rather than hidden.
    if (range == matte_ranges.end() || range->second.count == 0) continue;
    for (std::size_t i = 0; i < drawn.count; ++i) {
      PathGpu& path = sink.path_at(drawn.start + i);
      // A source that appended records 4, 5 and 6 gives start 4 and count 3. Each record holds a
      // single range, so this replaces one set inside a nested precomposition.
      path.matte_path_start = static_cast<std::int32_t>(range->second.start);
      path.matte_path_count = static_cast<std::int32_t>(range->second.count);
      if (inverted_matte(*layer->matte_mode)) path.flags |= PATH_FLAG_MATTE_INVERTED;
    }
  }
}

// The sink appends to the caller's vectors, so records already there stay, and those drawn before
// the sink was exhausted stay too; the outcome only reports that it happened.
ComposeOutcome compose_frame(const std::vector<ParsedLayer>& layers, const ParsedAnimation& document, float t,
                             const AffineMatrix& matrix, float opacity, std::vector<Vec2>& curves,
                             std::vector<PathGpu>& paths, float width, float height) {
  FrameSink sink(curves, paths, width, height);
  compose_layers(layers, document, t, matrix, opacity, sink);
  return {sink.exhausted()};
}

}  // namespace quillmere::plugins::animation
