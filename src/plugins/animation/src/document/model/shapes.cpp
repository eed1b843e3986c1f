/*
 * Converts read shape items into the drawable shape model. A layer's shapes enter through
 * parse_shape_group, and the items inside a group through parse_shape_item, which visits the item
 * with ShapeItemConversion. A nested group leads back to group_from, so the recursion goes as deep
 * as the document nests its groups. Items that draw nothing come back empty and are skipped by the
 * callers.
 */
#include "document/model/shapes.hpp"

#include <utility>

#include "document/model/property_conversion.hpp"

namespace quillmere::plugins::animation::lottie {
namespace {

// A group's items in order, and the first transform among them wherever it stands; later ones are ignored.
ParsedGroup group_from(const ShapeGroup& group) {
  ParsedGroup parsed;
  parsed.name = group.nm;
  parsed.items.reserve(group.it.size());
  for (const LottieShape& member : group.it) {
    if (const auto* transform = std::get_if<ShapeTransform>(&member)) {
      // The transform is kept beside the items, not among them, so its place in the list is lost.
      if (!parsed.transform) parsed.transform = parse_shape_transform(*transform);
      continue;
    }
    if (auto item = parse_shape_item(member)) parsed.items.push_back(std::move(*item));
  }
  return parsed;
}

std::optional<std::vector<StrokeDash>> dashes_from(const std::optional<std::vector<DashItem>>& dashes) {
  // An absent dash list stays distinct from a present but empty one.
  if (!dashes) return std::nullopt;
  std::vector<StrokeDash> parsed;
  parsed.reserve(dashes->size());
  for (const DashItem& dash : *dashes) parsed.push_back({dash.n, animated_scalar_from_property(dash.v)});
  return parsed;
}

// An exact overload is preferred to the template at the end, so a new drawable kind needs its own
// overload here; without one it compiles and is silently left out.
struct ShapeItemConversion {
  std::optional<ParsedShape> operator()(const ShapeGroup& group) const { return GroupItem{group_from(group)}; }
  std::optional<ParsedShape> operator()(const ShapePath& path) const {
    return PathItem{animated_path_from_property(path.ks)};
  }
  std::optional<ParsedShape> operator()(const ShapeRect& rect) const {
    return RectItem{animated_vec2_from_property(rect.p), animated_vec2_from_property(rect.s),
                    animated_scalar_or(rect.r, 0.0f)};
  }
  std::optional<ParsedShape> operator()(const ShapeEllipse& ellipse) const {
    return EllipseItem{animated_vec2_from_property(ellipse.p), animated_vec2_from_property(ellipse.s)};
  }
  std::optional<ParsedShape> operator()(const ShapePolystar& star) const {
    // The values are matched to PolystarItem by position: outer radius, outer roundness, inner
    // radius, inner roundness, rotation. They share one type, so swapping two would still compile.
    return PolystarItem{animated_vec2_from_property(star.p),    animated_scalar_from_property(star.pt),
                        animated_scalar_from_property(star.or_), animated_scalar_or(star.os, 0.0f),
                        animated_scalar_or(star.ir, 0.0f),       animated_scalar_or(star.is, 0.0f),
                        animated_scalar_or(star.r, 0.0f),        star.sy};
  }
  std::optional<ParsedShape> operator()(const ShapeFill& fill) const {
    return FillItem{animated_vec3_from_property(fill.c), animated_scalar_from_property(fill.o), fill.r};
  }
  std::optional<ParsedShape> operator()(const ShapeStroke& stroke) const {
    return StrokeItem{animated_vec3_from_property(stroke.c), animated_scalar_from_property(stroke.o),
                      animated_scalar_from_property(stroke.w), dashes_from(stroke.d), stroke.lc};
  }
  // Read and checked, but nothing of them is drawn.
  template <typename Other>
  std::optional<ParsedShape> operator()(const Other&) const {
    return std::nullopt;
  }
};

}  // namespace

ParsedTransform parse_shape_transform(const ShapeTransform& transform) {
  return parse_transform_fields(transform.a, transform.p, transform.s, transform.r);
}

std::optional<ParsedShape> parse_shape_item(const LottieShape& shape) {
  return std::visit(ShapeItemConversion{}, shape.alternatives());
}

std::optional<ParsedGroup> parse_shape_group(const LottieShape& shape) {
  // Groups are taken before the general conversion, which would return a GroupItem and wrap it in
  // a second, nameless group. A group "A" of two items thus stays one group of two, while a lone
  // rectangle becomes a nameless group of one.
  if (const auto* group = std::get_if<ShapeGroup>(&shape)) return group_from(*group);
  auto item = parse_shape_item(shape);
  if (!item) return std::nullopt;
  ParsedGroup single;
  single.items.push_back(std::move(*item));
  return single;
}

}  // namespace quillmere::plugins::animation::lottie
