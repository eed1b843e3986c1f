#include "document/walk.hpp"

#include <algorithm>
#include <string>

#include "document/attributes.hpp"
#include "document/data_uri.hpp"
#include "document/path.hpp"
#include "document/transform_list.hpp"

namespace quillmere::plugins::pdf {
namespace {

std::array<float, 6> narrow(const Affine& m) {
  return {static_cast<float>(m.a), static_cast<float>(m.b), static_cast<float>(m.c),
          static_cast<float>(m.d), static_cast<float>(m.e), static_cast<float>(m.f)};
}

std::string_view without_leading_hashes(std::string_view id) {
  while (id.starts_with('#')) id.remove_prefix(1);
  return id;
}

template <class Value>
const Value* find_by_id(const PageMaps::ById<Value>& map, std::string_view id) {
  const auto found = map.find(id);
  return found == map.end() ? nullptr : &found->second;
}

class Walker {
 public:
  Walker(const PageMaps& maps, PageDocument& document, PathMesher mesher)
      : maps_(maps), document_(document), mesher_(mesher) {}

  void walk_children(const pugi::xml_node& element, const WalkState& state) {
    if (state.depth > max_walk_depth) return;
    for (const pugi::xml_node child : element.children()) {
      if (child.type() != pugi::node_element) continue;
      if (++visited_ > max_walked_elements) return;
      visit(child, state);
    }
  }

 private:
  void visit(const pugi::xml_node& element, const WalkState& state) {
    const std::string_view name = local_name(element.name());
    if (name == "defs" || name == "clipPath" || name == "symbol" || name == "mask") return;
    if (name == "g" || name == "svg" || name == "a") return walk_group(element, state);
    if (name == "use") return walk_use(element, state);
    if (name == "path") return walk_path(element, state);
    if (name == "image") return walk_image(element, state);
    // Shapes, text, switch, gradients and patterns outside defs: nothing of their own, children as they are.
    WalkState inner = state;
    ++inner.depth;
    walk_children(element, inner);
  }

  // The clip and mask that an element names, else the inherited ones (also for ids no map holds).
  void take_clip_and_mask(const pugi::xml_node& element, WalkState& state) const {
    if (const auto id = parse_url_reference(xml_attribute(element, "clip-path"))) {
      if (const ClipQuad* clip = find_by_id(maps_.clips_by_id, *id)) state.clip = *clip;
    }
    if (const auto id = parse_url_reference(xml_attribute(element, "mask"))) {
      if (const DecodedImage* mask = find_by_id(maps_.masks_by_id, *id)) state.mask = mask;
    }
  }

  void walk_group(const pugi::xml_node& group, const WalkState& state) {
    WalkState inner = state;
    inner.transform = element_transform(state.transform, group);
    inner.fill = parse_svg_color(xml_attribute(group, "fill")).value_or(state.fill);
    inner.stroke = parse_svg_color(xml_attribute(group, "stroke")).value_or(state.stroke);
    inner.stroke_width = read_stroke_width(group, state.stroke_width);
    inner.opacity = state.opacity * fill_opacity_factor(group);
    take_clip_and_mask(group, inner);
    ++inner.depth;
    walk_children(group, inner);
  }

  void walk_use(const pugi::xml_node& use, const WalkState& state) {
    const auto href = read_href(use);
    if (!href) return;
    const std::string_view id = without_leading_hashes(*href);
    if (const std::uint32_t* glyph = find_by_id(maps_.glyphs_by_id, id)) return add_glyph_use(use, state, *glyph);
    if (const DecodedImage* image = find_by_id(maps_.images_by_id, id)) return place_image(use, state, *image);
    if (const pugi::xml_node* referenced = find_by_id(maps_.elements_by_id, id)) {
      expand_use(use, *referenced, id, state);
    }
  }

  void add_glyph_use(const pugi::xml_node& use, const WalkState& state, std::uint32_t glyph) {
    const PaintColor color = parse_svg_color(xml_attribute(use, "fill")).value_or(state.fill);
    const float alpha = color.a * state.opacity * fill_opacity_factor(use);
    if (!(alpha >= visibility_threshold)) return;
    // The use's "x" and "y" are not applied, and clips and masks do not reach glyphs.
    document_.glyph_uses.push_back(GlyphUse{.color = {color.r, color.g, color.b},
                                            .alpha = alpha,
                                            .transform = narrow(element_transform(state.transform, use)),
                                            .glyph = glyph});
  }

  // A symbol or group drawn through a use: the use's transform, then the element's own; paint inherited.
  void expand_use(const pugi::xml_node& use, const pugi::xml_node& referenced, std::string_view id,
                  const WalkState& state) {
    // An id already being expanded would draw itself inside itself.
    if (std::find(expanding_.begin(), expanding_.end(), id) != expanding_.end()) return;
    WalkState inner = state;
    inner.transform = element_transform(element_transform(state.transform, use), referenced);
    inner.opacity = state.opacity * fill_opacity_factor(use);
    take_clip_and_mask(use, inner);
    ++inner.depth;
    expanding_.push_back(id);
    walk_children(referenced, inner);
    expanding_.pop_back();
  }

  void walk_path(const pugi::xml_node& path, const WalkState& state) {
    const auto data = xml_attribute(path, "d");
    if (!data) return;
    const PaintColor fill = parse_svg_color(xml_attribute(path, "fill")).value_or(state.fill);
    const PaintColor stroke = parse_svg_color(xml_attribute(path, "stroke")).value_or(state.stroke);
    const float fill_alpha = fill.a * state.opacity * fill_opacity_factor(path);
    // As written: neither trimmed nor clamped, and the path's own opacity does not reach its stroke.
    const auto stroke_opacity_text = xml_attribute(path, "stroke-opacity");
    const float stroke_opacity = stroke_opacity_text ? parse_f32(*stroke_opacity_text).value_or(1.0f) : 1.0f;
    const float stroke_alpha = stroke.a * state.opacity * stroke_opacity;
    const float stroke_width = read_stroke_width(path, state.stroke_width);
    const bool fill_visible = fill_alpha >= visibility_threshold;
    const bool stroke_visible = stroke_alpha >= visibility_threshold;
    if (!fill_visible && !stroke_visible) return;

    const auto outline = path_outline(*data);
    if (!outline) return;
    const bool flat = outline->bounds[2] <= outline->bounds[0] || outline->bounds[3] <= outline->bounds[1];
    if (flat && !stroke_visible) return;

    const std::size_t before = document_.mesh_vertices.size();
    mesher_(*data, element_transform(state.transform, path),
            FillRequest{.present = true, .r = fill.r, .g = fill.g, .b = fill.b, .alpha = fill_alpha},
            StrokeRequest{.present = true,
                          .r = stroke.r,
                          .g = stroke.g,
                          .b = stroke.b,
                          .alpha = stroke_alpha,
                          .width = stroke_width},
            document_.mesh_vertices);
    add_mesh_run(before, document_.mesh_vertices.size() - before);
  }

  // A run that ends where this one starts grows instead of gaining a neighbour.
  void add_mesh_run(std::size_t first, std::size_t count) {
    if (count == 0) return;
    auto& order = document_.draw_order;
    if (!order.empty() && order.back().kind == DrawOpKind::Mesh &&
        std::size_t{order.back().first} + order.back().count == first) {
      order.back().count += static_cast<std::uint32_t>(count);
      return;
    }
    order.push_back(DrawOp{DrawOpKind::Mesh, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(count)});
  }

  void walk_image(const pugi::xml_node& image, const WalkState& state) {
    auto pixels = decode_data_uri_image(image);
    if (!pixels) return;
    place_image(image, state, std::move(*pixels));
  }

  // Images carry no opacity of their own; only a mask changes their alpha.
  void place_image(const pugi::xml_node& element, const WalkState& state, DecodedImage pixels) {
    if (!image_is_complete(pixels)) return;
    if (state.mask != nullptr) apply_image_mask(pixels, *state.mask);
    const float x = parse_svg_length(xml_attribute(element, "x")).value_or(0);
    const float y = parse_svg_length(xml_attribute(element, "y")).value_or(0);
    const Affine placement =
        affine_multiply(element_transform(state.transform, element), Affine{1, 0, 0, 1, x, y});
    const float width = parse_svg_length(xml_attribute(element, "width")).value_or(static_cast<float>(pixels.width));
    const float height =
        parse_svg_length(xml_attribute(element, "height")).value_or(static_cast<float>(pixels.height));
    document_.draw_order.push_back(
        DrawOp{DrawOpKind::Image, static_cast<std::uint32_t>(document_.images.size()), 0});
    document_.images.push_back(PageImage{.pixels = std::move(pixels),
                                         .width = width,
                                         .height = height,
                                         .transform = narrow(placement),
                                         .clip = state.clip});
  }

  const PageMaps& maps_;
  PageDocument& document_;
  PathMesher mesher_;
  std::vector<std::string_view> expanding_;  // ids of the elements being drawn through a use, outermost first
  std::size_t visited_ = 0;
};

}  // namespace

void walk_svg_element(const pugi::xml_node& element, const WalkState& state, const PageMaps& maps,
                      PageDocument& document, PathMesher mesher) {
  Walker(maps, document, mesher).walk_children(element, state);
}

}  // namespace quillmere::plugins::pdf
