/*
 * Turns the read records of a document into the drawable layer model. The top-level layers and
 * those of each asset take the same path: shown_layers converts them one by one through
 * parse_lottie, which fills in transform, opacity, timing and content. References between layers
 * and to assets are copied as numbers and ids, not resolved or checked.
 */
#include "document/model/layers.hpp"

#include <utility>

namespace quillmere::plugins::animation::lottie {
namespace {

// Layer types of the "ty" key that carry content; every other value carries only a transform.
constexpr std::int32_t precomposition_layer = 0;
constexpr std::int32_t solid_layer = 1;
constexpr std::int32_t shape_layer = 4;

LayerContent layer_content(const LottieLayer& layer) {
  switch (layer.ty) {
    case shape_layer: {
      ShapeContent content;
      content.groups.reserve(layer.shapes.size());
      for (const LottieShape& shape : layer.shapes) {
        // A shape that draws nothing yields no group, so groups can be shorter than the layer's
        // shapes, or empty.
        if (auto group = parse_shape_group(shape)) content.groups.push_back(std::move(*group));
      }
      return content;
    }
    case solid_layer:
      return SolidContent{};
    case precomposition_layer:
      return PrecompContent{layer.refId.value_or(std::string{})};
    default:
      return NoContent{};
  }
}

std::vector<ParsedLayer> shown_layers(const std::vector<LottieLayer>& layers) {
  std::vector<ParsedLayer> parsed;
  parsed.reserve(layers.size());
  for (const LottieLayer& layer : layers) {
    // Dropped layers shift the positions of those after them: with the second of three hidden, the
    // third lands at position 1. Its index and parent still hold the document's numbers, so they
    // must not be used as positions in this list.
    if (auto converted = parse_lottie(layer)) parsed.push_back(std::move(*converted));
  }
  return parsed;
}

}  // namespace

std::expected<ParsedLayer, std::string> parse_lottie(const LottieLayer& layer) {
  if (layer.hd.value_or(false)) return std::unexpected(std::string("hidden layer"));
  ParsedLayer parsed;
  parsed.name = layer.nm;
  parsed.transform = parse_layer_transform(layer.ks);
  parsed.opacity = parse_layer_opacity(layer.ks);
  parsed.parent = layer.parent;
  parsed.matte_mode = layer.tt;
  parsed.matte_parent = layer.tp;
  parsed.content = layer_content(layer);
  parsed.index = layer.ind;
  parsed.in_point = layer.ip;
  parsed.out_point = layer.op;
  parsed.start_time = layer.st;
  // An absent or zero "td" means no matte; any other number marks one.
  parsed.is_matte = layer.td.has_value() && *layer.td != 0;
  return parsed;
}

ParsedAnimation parse_lottie_document(const LottieAnimation& animation) {
  ParsedAnimation parsed;
  parsed.name = animation.nm;
  parsed.frame_rate = animation.fr;
  parsed.in_point = animation.ip;
  parsed.out_point = animation.op;
  parsed.width = animation.w;
  parsed.height = animation.h;
  parsed.layers = shown_layers(animation.layers);
  parsed.assets.reserve(animation.assets.size());
  for (const LottieAsset& asset : animation.assets) parsed.assets.push_back({asset.id, shown_layers(asset.layers)});
  return parsed;
}

}  // namespace quillmere::plugins::animation::lottie
