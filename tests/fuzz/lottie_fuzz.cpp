// A Lottie file's text, read and converted into the drawable model: no crash, and a model whose size is
// bounded by the input's (every layer, group, item, keyframe and point takes bytes of its own in the text).
#include <cstddef>
#include <variant>

#include "fuzz_input.hpp"
#include "document/model/layers.hpp"
#include "document/read/document.hpp"

namespace {

namespace lottie = quillmere::plugins::animation::lottie;

// A fixed value counts 0, since the item that holds it is already counted as 1; only a keyframe
// list, the second alternative, adds its length.
template <typename Value>
std::size_t count_animated(const std::variant<Value, std::vector<lottie::Keyframe<Value>>>& value) {
  const auto* keyframes = std::get_if<1>(&value);
  return keyframes == nullptr ? 0 : keyframes->size();
}

// The three lists are summed separately, so one that outgrew the others would show. Four vertices
// with four tangents on each side count 12.
std::size_t count_path(const lottie::BezierPath& path) {
  return path.vertices.size() + path.in_tangents.size() + path.out_tangents.size();
}

// Declared ahead because shapes and groups call each other: a group item may hold further groups.
std::size_t count_group(const lottie::ParsedGroup& group);

std::size_t count_shape(const lottie::ParsedShape& shape) {
  if (const auto* path = std::get_if<lottie::PathItem>(&shape)) {
    // Each keyframe counts 1 plus its whole path. Two keyframes of three vertices, with full
    // tangent lists, give 1 + 2 * (1 + 9) = 21.
    if (const auto* frames = std::get_if<1>(&path->path)) {
      std::size_t points = 0;
      for (const auto& frame : *frames) points += 1 + count_path(frame.value);
      return 1 + points;
    }
    return 1 + count_path(std::get<0>(path->path));
  }
  if (const auto* stroke = std::get_if<lottie::StrokeItem>(&shape)) {
    return 1 + (stroke->dashes ? stroke->dashes->size() : 0) + count_animated(stroke->width);
  }
  if (const auto* group = std::get_if<lottie::GroupItem>(&shape)) return count_group(group->group);
  // Other kinds of item count 1 whatever they hold, so the total is a lower bound on the model's
  // size.
  return 1;
}

std::size_t count_group(const lottie::ParsedGroup& group) {
  std::size_t count = 1;
  for (const auto& item : group.items) count += count_shape(item);
  return count;
}

std::size_t count_layers(const std::vector<lottie::ParsedLayer>& layers) {
  std::size_t count = 0;
  for (const auto& layer : layers) {
    count += 1 + count_animated(layer.transform.position) + count_animated(layer.opacity);
    // A layer with other content adds only itself and its position and opacity keyframes.
    if (const auto* shapes = std::get_if<lottie::ShapeContent>(&layer.content)) {
      for (const auto& group : shapes->groups) count += count_group(group);
    }
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto document = lottie::read_lottie_json(kavelo::fuzz::as_text(data, size));
  if (!document) {
    if (document.error().message.empty()) kavelo::fuzz::fail("a refused document has a message");
    return 0;
  }
  const lottie::ParsedAnimation animation = lottie::parse_lottie_document(*document);
  std::size_t count = count_layers(animation.layers);
  for (const auto& asset : animation.assets) count += 1 + count_layers(asset.layers);
  // Compared with the raw byte count, so a model that repeats parts of the text often enough fails
  // here.
  if (count > size) kavelo::fuzz::fail("the model grows faster than the text");
  return 0;
}
