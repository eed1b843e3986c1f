/*
 * Keeps a node's title in step with the text box on the same entity, in both directions. Syncing
 * computes the wanted settings from the record, then corrects the existing box in place or inserts
 * a new one. Taking the title carries the box's text back into the record. While the box is edited
 * its text is left alone, though sizes and alignment still follow the node; once editing has
 * ended, the title has to be taken before the next sync, or the record's old title replaces what
 * was typed.
 */
#include <cmath>
#include <string>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/mindmap_node/model/mind_map_node_factory.hpp"
#include "quillmere/plugins/mindmap_node/system/mind_map_node_refresh.hpp"
#include "quillmere/plugins/text/model/plain_text.hpp"
#include "system/refresh_sizes.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

namespace ct = core::text;

// What the node asks of its title box.
struct TitleBoxSettings {
  std::string title;
  float font = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float padding = 0.0f;
};

// The box is the node less its insets, which grow with the font. The lower bound of 1 also catches
// a node smaller than its insets and a size that is not a number.
TitleBoxSettings title_box_settings(const MindMapNode& node) {
  const float font = mind_map_node_font_size(node);
  const float k = font / MindMapNode::default_font_size;
  return {.title = node.title,
          .font = font,
          .width = std::fmax(node.width - mind_map_title_inset_x * k, 1.0f),
          .height = std::fmax(node.height - mind_map_title_inset_y * k, 1.0f),
          .padding = title_padding(font)};
}

// Sets the field and reports it when it lies further than a hundredth from the value (or is not a number).
bool set_if_apart(float& field, float value) {
  if (sizes_close(field, value)) return false;
  field = value;
  return true;
}

bool bring_alignment_in_step(ct::TextBoxContent& box) {
  bool changed = false;
  if (box.vertical_align != ct::VerticalAlign::Center) {
    box.vertical_align = ct::VerticalAlign::Center;
    changed = true;
  }
  if (box.alignment != ct::TextAlign::Center) {
    box.alignment = ct::TextAlign::Center;
    changed = true;
  }
  if (!box.centered) {
    box.centered = true;
    changed = true;
  }
  return changed;
}

bool bring_sizes_in_step(ct::TextBoxContent& box, const TitleBoxSettings& wanted) {
  bool changed = false;
  // The fit writes the default size times the scale, which may round differently from the font
  // size used here; the tolerance keeps that from dirtying the layout. The effective size is reset
  // only together with the font size.
  if (!sizes_close(box.font_size, wanted.font)) {
    box.font_size = wanted.font;
    box.effective_font_size = wanted.font;
    changed = true;
  }
  // Combined with |= because || would skip the remaining writes once one had reported a change.
  changed |= set_if_apart(box.padding, wanted.padding);
  changed |= set_if_apart(box.width, wanted.width);
  if (!box.height || !sizes_close(*box.height, wanted.height)) {
    box.height = wanted.height;
    changed = true;
  }
  return changed;
}

void bring_box_in_step(ct::TextBoxContent& box, const TitleBoxSettings& wanted) {
  bool changed = bring_alignment_in_step(box);
  changed |= bring_sizes_in_step(box, wanted);
  // The typed text is the box's own until editing ends.
  if (!box.is_editing && ct::blocks_to_plain_text(box.blocks) != wanted.title) {
    text::set_plain_text(box, wanted.title);
    return;
  }
  // Set only on a real change: a dirty box makes the fit measure the title again and keeps the
  // node from counting as at rest.
  if (changed) box.layout_dirty = true;
}

ct::TextBoxContent new_title_box(const TitleBoxSettings& wanted) {
  ct::TextBoxContent box(wanted.width);
  text::set_plain_text(box, wanted.title);
  box.font_size = wanted.font;
  box.effective_font_size = wanted.font;
  box.height = wanted.height;
  box.padding = wanted.padding;
  // The colour is given only at creation; later syncs do not compare it, so they leave a changed
  // colour in place.
  box.color = {mind_map_title_color[0], mind_map_title_color[1], mind_map_title_color[2], 1.0f};
  box.centered = true;
  box.alignment = ct::TextAlign::Center;
  box.vertical_align = ct::VerticalAlign::Center;
  box.layout_dirty = true;
  return box;
}

}  // namespace

void sync_node_title_text_box(core::WorldContext& world, core::Entity node) {
  TitleBoxSettings wanted;
  {
    const auto record = get_mind_map_node(world, node);
    if (!record) return;
    wanted = title_box_settings(*record);
  }
  if (auto box = ct::text_box_content_mut(world, node)) {
    // Changed in place and not marked: the layout-dirty flag is what brings the text system round.
    bring_box_in_step(*box, wanted);
    return;
  }
  (void)ct::insert_text_box_content(world, node, new_title_box(wanted));
}

void take_title_from_text_box(core::WorldContext& world, core::Entity node) {
  std::string text;
  {
    const auto box = ct::text_box_content(world, node);
    if (!box) return;
    // Copied out so that the box's borrow has ended before the record is opened for writing.
    text = ct::blocks_to_plain_text(box->blocks);
  }
  auto record = world.get_mut<MindMapNode>(node);
  if (record && record->title != text) record->title = std::move(text);
}

}  // namespace quillmere::plugins::mindmap_node
