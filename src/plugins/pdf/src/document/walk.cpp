/*
 * Walks an element tree depth first and appends what it draws to the page document. Each element
 * gets a WalkState from its parent; groups and uses change a copy and pass it down, while paths,
 * images and glyph uses turn it into output. Uses are resolved through the page maps, to a glyph,
 * an image or a subtree that is walked in place. Paths become vertices in one shared mesh, and the
 * draw order records how runs of that mesh alternate with images. One element count and one stack
 * of ids being expanded serve the whole walk and keep it finite.
 */
#include "document/walk.hpp"

#include <algorithm>
#include <string>

#include "document/attributes.hpp"
#include "document/data_uri.hpp"
#include "document/path.hpp"
#include "document/transform_list.hpp"

namespace quillmere::plugins::pdf {
namespace {

// Matrices are composed in double and cut to float only here, on their way into the document, so
// rounding does not build up over nested transforms.
std::array<float, 6> narrow(const Affine& m) {
  return {static_cast<float>(m.a), static_cast<float>(m.b), static_cast<float>(m.c),
          static_cast<float>(m.d), static_cast<float>(m.e), static_cast<float>(m.f)};
}

std::string_view without_leading_hashes(std::string_view id) {
  while (id.starts_with('#')) id.remove_prefix(1);
  return id;
}

// The attributes the walk reads, gathered in one pass over an element's attributes: plain names only (the
// first of each, as xml_attribute finds it), except href, taken in any namespace.
struct WalkAttributes {
  // The values are views into the XML tree's own text, so they hold only while the tree lives
  // unchanged.
  std::optional<std::string_view> href;
  std::optional<std::string_view> d;
  std::optional<std::string_view> transform;
  std::optional<std::string_view> fill;
  std::optional<std::string_view> stroke;
  std::optional<std::string_view> stroke_width;
  std::optional<std::string_view> stroke_opacity;
  std::optional<std::string_view> fill_opacity;
  std::optional<std::string_view> opacity;
  std::optional<std::string_view> clip_path;
  std::optional<std::string_view> mask;
  std::optional<std::string_view> x;
  std::optional<std::string_view> y;
  std::optional<std::string_view> width;
  std::optional<std::string_view> height;

  explicit WalkAttributes(const pugi::xml_node& element) {
    for (const pugi::xml_attribute attribute : element.attributes()) {
      const std::string_view name = attribute.name();
      const std::string_view value = attribute.value();
      if (!href && local_name(name) == "href") href = value;
      // A slot that is already filled is left alone, which is what makes the first attribute of a
      // name win.
      if (auto* slot = slot_for(name); slot != nullptr && !*slot) *slot = value;
    }
  }

  // The two attributes multiply: fill-opacity 0.5 with opacity 0.5 gives 0.25.
  float fill_opacity_factor() const { return parse_opacity(fill_opacity) * parse_opacity(opacity); }

 private:
  std::optional<std::string_view>* slot_for(std::string_view name) {
    if (name == "d") return &d;
    if (name == "transform") return &transform;
    if (name == "fill") return &fill;
    if (name == "stroke") return &stroke;
    if (name == "stroke-width") return &stroke_width;
    if (name == "stroke-opacity") return &stroke_opacity;
    if (name == "fill-opacity") return &fill_opacity;
    if (name == "opacity") return &opacity;
    if (name == "clip-path") return &clip_path;
    if (name == "mask") return &mask;
    if (name == "x") return &x;
    if (name == "y") return &y;
    if (name == "width") return &width;
    if (name == "height") return &height;
    return nullptr;
  }
};

// The result points into the map itself, so it is good only while the map is unchanged; null means
// that the id is not there.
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
    // A state at exactly the maximum depth still has its children visited; one level further is
    // cut off.
    if (state.depth > max_walk_depth) return;
    for (const pugi::xml_node child : element.children()) {
      if (child.type() != pugi::node_element) continue;
      // The count is never reset, so once it passes the limit every enclosing loop also returns at
      // its next element and the whole walk unwinds. What was appended before that stays in the
      // document.
      if (++visited_ > max_walked_elements) return;
      visit(child, state);
    }
  }

 private:
  void visit(const pugi::xml_node& element, const WalkState& state) {
    const std::string_view name = local_name(element.name());
    // Definitions draw nothing where they stand. A use can still reach their content, because
    // expand_use walks the children of the referenced element without passing that element through
    // here.
    if (name == "defs" || name == "clipPath" || name == "symbol" || name == "mask") return;
    if (name == "g" || name == "svg" || name == "a") return walk_group(element, state);
    if (name == "use") return walk_use(element, state);
    if (name == "path") return walk_path(element, state);
    if (name == "image") return walk_image(element, state);
    // Shapes, text, switch, gradients and patterns outside defs: nothing of their own, children as they are.
    WalkState inner = state;
    // Plain containers count towards the depth as well, since they use the call stack just like
    // groups.
    ++inner.depth;
    walk_children(element, inner);
  }

  // The clip and mask that an element names, else the inherited ones (also for ids no map holds).
  void take_clip_and_mask(const WalkAttributes& attributes, WalkState& state) const {
    // The clip is copied into the state, but the mask is only pointed to, so the maps must outlive
    // every state made here.
    if (const auto id = parse_url_reference(attributes.clip_path)) {
      if (const ClipQuad* clip = find_by_id(maps_.clips_by_id, *id)) state.clip = *clip;
    }
    if (const auto id = parse_url_reference(attributes.mask)) {
      if (const DecodedImage* mask = find_by_id(maps_.masks_by_id, *id)) state.mask = mask;
    }
  }

  // Paint and stroke width are replaced when the group's attribute can be read and inherited
  // otherwise. Transform and opacity accumulate instead: a group at 0.5 inside another at 0.5
  // hands 0.25 to its children.
  void walk_group(const pugi::xml_node& group, const WalkState& state) {
    const WalkAttributes attributes(group);
    WalkState inner = state;
    inner.transform = element_transform(state.transform, attributes.transform);
    inner.fill = parse_svg_color(attributes.fill).value_or(state.fill);
    inner.stroke = parse_svg_color(attributes.stroke).value_or(state.stroke);
    inner.stroke_width = parse_svg_length(attributes.stroke_width).value_or(state.stroke_width);
    inner.opacity = state.opacity * attributes.fill_opacity_factor();
    take_clip_and_mask(attributes, inner);
    ++inner.depth;
    walk_children(group, inner);
  }

  void walk_use(const pugi::xml_node& use, const WalkState& state) {
    const WalkAttributes attributes(use);
    if (!attributes.href) return;
    // Accepts the id with or without its "#", as the map keys are looked up without one.
    const std::string_view id = without_leading_hashes(*attributes.href);
    // The order of the lookups decides when an id is in several maps: glyph first, then image,
    // then element.
    if (const std::uint32_t* glyph = find_by_id(maps_.glyphs_by_id, id)) {
      return add_glyph_use(attributes, state, *glyph);
    }
    // place_image takes its pixels by value, so a mask is applied to a copy and the map's entry
    // can serve further uses.
    if (const DecodedImage* image = find_by_id(maps_.images_by_id, id)) return place_image(attributes, state, *image);
    if (const pugi::xml_node* referenced = find_by_id(maps_.elements_by_id, id)) {
      expand_use(attributes, *referenced, id, state);
    }
  }

  void add_glyph_use(const WalkAttributes& use, const WalkState& state, std::uint32_t glyph) {
    const PaintColor color = parse_svg_color(use.fill).value_or(state.fill);
    const float alpha = color.a * state.opacity * use.fill_opacity_factor();
    // Written as a negated >= so that a NaN alpha is dropped too.
    if (!(alpha >= visibility_threshold)) return;
    // The use's "x" and "y" are not applied, and clips and masks do not reach glyphs.
    document_.glyph_uses.push_back(GlyphUse{.color = {color.r, color.g, color.b},
                                            .alpha = alpha,
                                            .transform = narrow(element_transform(state.transform, use.transform)),
                                            .glyph = glyph});
  }

  // A symbol or group drawn through a use: the use's transform, then the element's own; paint inherited.
  void expand_use(const WalkAttributes& use, const pugi::xml_node& referenced, std::string_view id,
                  const WalkState& state) {
    // An id already being expanded would draw itself inside itself.
    if (std::find(expanding_.begin(), expanding_.end(), id) != expanding_.end()) return;
    // Starts from the state around the use, not from the one where the referenced element stands
    // in the tree.
    WalkState inner = state;
    // The matrices stand as inherited, use, referenced element, so a point goes through the
    // referenced element's transform first.
    inner.transform = element_transform(element_transform(state.transform, use.transform), referenced);
    inner.opacity = state.opacity * use.fill_opacity_factor();
    take_clip_and_mask(use, inner);
    ++inner.depth;
    // The id is on the stack only while its children are walked. If a holds a use of b and b a use
    // of a, the inner use of a is skipped, yet two sibling uses of a both draw.
    expanding_.push_back(id);
    walk_children(referenced, inner);
    expanding_.pop_back();
  }

  // Works out both alphas before it looks at the path data, so an invisible path costs no parsing.
  // Fill and stroke then go to the mesher in one call, and whatever vertices that adds become a
  // mesh run.
  void walk_path(const pugi::xml_node& path, const WalkState& state) {
    const WalkAttributes attributes(path);
    const auto data = attributes.d;
    if (!data) return;
    const PaintColor fill = parse_svg_color(attributes.fill).value_or(state.fill);
    const PaintColor stroke = parse_svg_color(attributes.stroke).value_or(state.stroke);
    // Three factors multiply: a fill colour with alpha 1 under an inherited opacity of 0.5 and the
    // path's own fill-opacity of 0.5 ends at 0.25.
    const float fill_alpha = fill.a * state.opacity * attributes.fill_opacity_factor();
    // As written: neither trimmed nor clamped, and the path's own opacity does not reach its stroke.
    const float stroke_opacity =
        attributes.stroke_opacity ? parse_f32(*attributes.stroke_opacity).value_or(1.0f) : 1.0f;
    const float stroke_alpha = stroke.a * state.opacity * stroke_opacity;
    const float stroke_width = parse_svg_length(attributes.stroke_width).value_or(state.stroke_width);
    // A NaN alpha compares false and so counts as invisible.
    const bool fill_visible = fill_alpha >= visibility_threshold;
    const bool stroke_visible = stroke_alpha >= visibility_threshold;
    if (!fill_visible && !stroke_visible) return;

    const auto outline = path_outline(*data);
    if (!outline) return;
    // A path without extent on one axis, such as "M0 0H10", has no area to fill, but a stroke can
    // still show it.
    const bool flat = outline->bounds[2] <= outline->bounds[0] || outline->bounds[3] <= outline->bounds[1];
    if (flat && !stroke_visible) return;

    // The mesher only gets the shared vertex list, so the size before and after the call tells
    // which vertices belong to this path.
    const std::size_t before = document_.mesh_vertices.size();
    // Both parts are always requested, even when just one is visible; the mesher leaves out a part
    // that is too faint.
    mesher_(*data, element_transform(state.transform, attributes.transform),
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
    // The mesher may have added nothing, and an empty run would only clutter the draw order.
    if (count == 0) return;
    auto& order = document_.draw_order;
    // With a last run of first 0 and count 6, a run starting at 6 with count 3 turns it into 0 and
    // 9. An image in between makes the last entry an Image, so a new run starts and the painting
    // order is kept. Glyph uses are not in the draw order and do not split a run. The sum is made
    // in size_t, the type of first.
    if (!order.empty() && order.back().kind == DrawOpKind::Mesh &&
        std::size_t{order.back().first} + order.back().count == first) {
      order.back().count += static_cast<std::uint32_t>(count);
      return;
    }
    order.push_back(DrawOp{DrawOpKind::Mesh, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(count)});
  }

  void walk_image(const pugi::xml_node& image, const WalkState& state) {
    auto pixels = decode_data_uri_image(image);
    // An image that cannot be decoded is skipped, and the walk goes on with its next sibling.
    if (!pixels) return;
    place_image(WalkAttributes(image), state, std::move(*pixels));
  }

  // Images carry no opacity of their own; only a mask changes their alpha.
  void place_image(const WalkAttributes& element, const WalkState& state, DecodedImage pixels) {
    // Must come before anything is appended, so that a rejected image leaves neither a draw entry
    // nor a page image behind.
    if (!image_is_complete(pixels)) return;
    if (state.mask != nullptr) apply_image_mask(pixels, *state.mask);
    const float x = parse_svg_length(element.x).value_or(0);
    const float y = parse_svg_length(element.y).value_or(0);
    // The offset stands on the right and so acts first, in the element's own coordinates: under
    // scale(2), x = 10 lands at 20.
    const Affine placement =
        affine_multiply(element_transform(state.transform, element.transform), Affine{1, 0, 0, 1, x, y});
    // Without a readable size, one pixel takes one user unit. Both sizes are read here because the
    // pixels are moved away below.
    const float width = parse_svg_length(element.width).value_or(static_cast<float>(pixels.width));
    const float height = parse_svg_length(element.height).value_or(static_cast<float>(pixels.height));
    // The entry holds the index the image is about to get, so it has to be made before the image
    // is pushed.
    document_.draw_order.push_back(
        DrawOp{DrawOpKind::Image, static_cast<std::uint32_t>(document_.images.size()), 0});
    document_.images.push_back(PageImage{.pixels = std::move(pixels),
                                         .width = width,
                                         .height = height,
                                         .transform = narrow(placement),
                                         .clip = state.clip});
  }

  // Maps and document are held by reference and must outlive the Walker.
  const PageMaps& maps_;
  PageDocument& document_;
  PathMesher mesher_;
  std::vector<std::string_view> expanding_;  // ids of the elements being drawn through a use, outermost first
  // Elements seen so far in the whole walk; the content of a use counts again each time it is
  // expanded.
  std::size_t visited_ = 0;
};

}  // namespace

// The element itself is not visited and its attributes are not read, so the caller must already
// have put their effect into state. Each call makes a new Walker and so starts with a fresh
// element count and an empty expansion stack, while the depth continues from state.
void walk_svg_element(const pugi::xml_node& element, const WalkState& state, const PageMaps& maps,
                      PageDocument& document, PathMesher mesher) {
  Walker(maps, document, mesher).walk_children(element, state);
}

}  // namespace quillmere::plugins::pdf
