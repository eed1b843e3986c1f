#include <algorithm>
#include <cmath>
#include <optional>

#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/mindmap_node/model/mind_map_node_factory.hpp"
#include "quillmere/plugins/mindmap_node/system/mind_map_node_refresh.hpp"
#include "quillmere/plugins/text/fonts/font_source.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"
#include "system/refresh_sizes.hpp"
#include "system/refresh_memo.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

namespace ct = core::text;

// While the title is typed, a node does not shrink by this little: a narrower glyph would otherwise make the
// outline twitch at every key.
constexpr float editing_shrink_kept = 3.0f;
// Node sizes move only by more than this.
constexpr float size_threshold = 0.5f;

struct FitScale {
  float s = 1.0f;
  float font = MindMapNode::default_font_size;
  float padding = 1.0f;
};

FitScale fit_scale(const MindMapNode& node) {
  const float s = mind_map_node_scale(node);
  const float font = MindMapNode::default_font_size * s;
  return {s, font, title_padding(font)};
}

float widest_laid_out_line(const ct::TextBoxContent& box) {
  if (!box.layout) return 0.0f;
  float widest = 0.0f;
  for (const ct::TextLine& line : box.layout->lines) widest = std::fmax(widest, line.trimmed_width);
  return widest;
}

// The widest line of the last complete fit, when the box still holds exactly what that fit laid out.
std::optional<float> remembered_widest_line(const core::WorldContext& world, core::Entity node, float font) {
  const auto memo = world.get<MindMapRefreshMemo>(node);
  if (!memo || memo->measured_font_size != font) return std::nullopt;
  {
    const auto box = world.get<ct::TextBoxContent>(node);
    if (!box || box->layout_dirty || box->is_editing || box->pending_font_id || !box->layout) return std::nullopt;
  }
  const auto signature = world.get<text::TextLayoutSignature>(node);
  if (!signature || *signature != memo->signature) return std::nullopt;
  return memo->widest_line;
}

// Sets the box's font and padding for the node's scale and the given sizes; true when the box must be laid
// out again for them.
bool set_box_sizes(ct::TextBoxContent& box, const FitScale& scale, float width, std::optional<float> height) {
  const bool same = box.font_size == scale.font && box.effective_font_size == scale.font &&
                    box.padding == scale.padding && box.width == width && box.height == height;
  box.font_size = scale.font;
  box.effective_font_size = scale.font;
  box.padding = scale.padding;
  box.width = width;
  box.height = height;
  if (!same) box.layout_dirty = true;
  return box.layout_dirty || !box.layout;
}

struct Measured {
  float widest_line = 0.0f;
  bool laid_out = true;  // false while a font the title needs is still loading
};

// Lays the title out at the widest node's wrap width, with no fixed height, and reads its widest line.
Measured measure_title(core::WorldContext& world, core::Entity node, text::FontSource& fonts, const FitScale& scale) {
  {
    auto box = ct::text_box_content_mut(world, node);
    if (!box) return {0.0f, true};
    const float wrap = std::fmax((mind_map_node_max_width - mind_map_title_inset_x) * scale.s, 1.0f);
    set_box_sizes(*box, scale, wrap, std::nullopt);
    box->layout_dirty = true;
  }
  const bool laid_out = text::sync_text_box(node, world, fonts);
  const auto box = ct::text_box_content(world, node);
  return {box ? widest_laid_out_line(*box) : 0.0f, laid_out};
}

float fitted_width(const FitScale& scale, float widest_line) {
  const float s = scale.s;
  return clamp_ignoring_nan(2.0f * s + 2.0f * scale.padding + widest_line + mind_map_title_inset_x * s,
                            mind_map_node_min_width * s, mind_map_node_max_width * s);
}

bool box_is_being_edited(const core::WorldContext& world, core::Entity node) {
  const auto box = world.get<ct::TextBoxContent>(node);
  return box && box->is_editing;
}

// The main-axis sign that keeps the edge facing the parent in place: the side's sign in a horizontal map (or
// one whose root is gone), 0 for a vertical map or a node without side.
float parent_edge_sign(const core::WorldContext& world, const MindMapNode& node) {
  if (!node.side) return 0.0f;
  if (const auto root = get_mind_map_node(world, node.root); root && root->direction == MindMapDirection::Vertical) {
    return 0.0f;
  }
  return mind_map_side_sign(*node.side);
}

// Writes the new width; while editing, also moves the node so that the edge facing its parent stays.
void apply_width(core::WorldContext& world, core::Entity node, float width, float old_width, bool editing) {
  MindMapNode placed;
  {
    auto record = world.get_mut<MindMapNode>(node);
    if (!record) return;
    if (std::fabs(record->width - width) > size_threshold) {
      record->width = width;
      world.changes.mark_changed<MindMapNode>(node);
    }
    if (!editing || !(std::fabs(width - old_width) > size_threshold)) return;
    placed.side = record->side;
    placed.root = record->root;
  }
  // The node's borrow has ended: the root is read from the same storage.
  const float edge_sign = parent_edge_sign(world, placed);
  if (edge_sign == 0.0f) return;
  if (auto transform = world.get_mut<core::Transform>(node)) {
    transform->position.x += (width - old_width) * 0.5f * edge_sign;
    core::mark_transform_changed(world.changes, node);
  }
}

// The box's fixed height for the node's current height.
std::optional<float> title_box_height(const core::WorldContext& world, core::Entity node, const FitScale& scale) {
  const auto record = get_mind_map_node(world, node);
  if (!record) return std::nullopt;
  return std::fmax(record->height - mind_map_title_inset_y * scale.s, 1.0f);
}

// Puts the box at its final size and lays it out when that differs from its last layout. False while a font is
// still loading.
bool lay_out_at(core::WorldContext& world, core::Entity node, text::FontSource& fonts, const FitScale& scale,
                float width, std::optional<float> height) {
  {
    auto box = ct::text_box_content_mut(world, node);
    if (!box) return true;
    if (!set_box_sizes(*box, scale, width, height)) return true;
  }
  return text::sync_text_box(node, world, fonts);
}

void remember_measure(core::WorldContext& world, core::Entity node, float font, float widest_line) {
  std::optional<text::TextLayoutSignature> signature;
  if (const auto stored = world.get<text::TextLayoutSignature>(node)) signature = *stored;
  if (!signature) return;
  if (auto kept = world.get_mut<MindMapRefreshMemo>(node)) {
    // In place: a private memo that nothing else reads needs no change mark.
    kept->signature = *signature;
    kept->measured_font_size = font;
    kept->widest_line = widest_line;
    return;
  }
  MindMapRefreshMemo memo;
  memo.signature = *signature;
  memo.measured_font_size = font;
  memo.widest_line = widest_line;
  (void)world.insert_component(node, std::move(memo));
}

}  // namespace

void fit_mind_map_node_to_text(core::WorldContext& world, core::Entity node, text::FontSource& fonts) {
  FitScale scale;
  float old_width = 0.0f;
  {
    const auto record = get_mind_map_node(world, node);
    if (!record) return;
    scale = fit_scale(*record);
    old_width = record->width;
  }
  bool laid_out = true;
  const auto remembered = remembered_widest_line(world, node, scale.font);
  float widest_line = 0.0f;
  if (remembered) {
    widest_line = *remembered;
  } else {
    const Measured measured = measure_title(world, node, fonts, scale);
    widest_line = measured.widest_line;
    laid_out = measured.laid_out;
  }

  const bool editing = box_is_being_edited(world, node);
  float width = fitted_width(scale, widest_line);
  if (editing && width < old_width && old_width - width <= editing_shrink_kept) width = old_width;
  apply_width(world, node, width, old_width, editing);

  // Laid out at the height it will keep: the text's own height does not depend on it, and a box laid out
  // without one would have to be laid out again once the height is set.
  const float box_width = std::fmax(width - mind_map_title_inset_x * scale.s, 1.0f);
  laid_out &= lay_out_at(world, node, fonts, scale, box_width, title_box_height(world, node, scale));
  fit_mind_map_node_height(world, node);
  laid_out &= lay_out_at(world, node, fonts, scale, box_width, title_box_height(world, node, scale));

  if (laid_out && !editing) remember_measure(world, node, scale.font, widest_line);
}

void fit_mind_map_node_height(core::WorldContext& world, core::Entity node) {
  float layout_height = 0.0f;
  std::optional<float> padding;
  if (const auto box = world.get<ct::TextBoxContent>(node)) {
    padding = box->padding;
    if (box->layout) layout_height = box->layout->content_height;
  }
  auto record = world.get_mut<MindMapNode>(node);
  if (!record) return;
  const float s = mind_map_node_scale(*record);
  const float p = padding.value_or(title_padding(MindMapNode::default_font_size * s));
  const float height = mind_map_title_inset_y * s + std::fmax(layout_height, MindMapNode::default_font_size * s + 2.0f * p);
  if (std::fabs(record->height - height) > size_threshold) {
    record->height = height;
    world.changes.mark_changed<MindMapNode>(node);
  }
}

}  // namespace quillmere::plugins::mindmap_node
