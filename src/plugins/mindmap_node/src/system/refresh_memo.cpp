#include "system/refresh_memo.hpp"

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

namespace ct = core::text;

// Whether the box is in a state a refresh leaves alone: laid out for what it holds, not typed in or held by
// the external editor, no font pending.
bool box_at_rest(const ct::TextBoxContent& box) {
  return !box.layout_dirty && !box.is_editing && !box.js_editing && !box.pending_font_id && box.layout && box.height;
}

}  // namespace

bool mind_map_refresh_at_rest(const core::WorldContext& world, core::Entity node) {
  const auto memo = world.get<MindMapRefreshMemo>(node);
  if (!memo || !memo->at_rest || memo->change_counter != world.change_counter) return false;
  {
    const auto record = world.get<MindMapNode>(node);
    // Exact comparisons: a NaN never counts as at rest.
    if (!record || record->width != memo->node_width || record->height != memo->node_height ||
        record->font_size != memo->node_font_size || record->shape != memo->shape ||
        record->branch_color != memo->branch_color) {
      return false;
    }
  }
  const auto box = world.get<ct::TextBoxContent>(node);
  return box && box_at_rest(*box) && box->width == memo->box_width && *box->height == memo->box_height &&
         box->font_size == memo->box_font_size && box->effective_font_size == memo->box_font_size &&
         box->padding == memo->box_padding;
}

void remember_mind_map_rest(core::WorldContext& world, core::Entity node) {
  auto memo = world.get_mut<MindMapRefreshMemo>(node);
  if (!memo) return;
  memo->at_rest = false;
  const auto box = world.get<ct::TextBoxContent>(node);
  const auto record = world.get<MindMapNode>(node);
  if (!box || !box_at_rest(*box) || !record) return;
  // Changed in place: a private memo that nothing else reads needs no change mark.
  memo->at_rest = true;
  memo->change_counter = world.change_counter;
  memo->node_width = record->width;
  memo->node_height = record->height;
  memo->node_font_size = record->font_size;
  memo->shape = record->shape;
  memo->branch_color = record->branch_color;
  memo->box_width = box->width;
  memo->box_height = *box->height;
  memo->box_font_size = box->font_size;
  memo->box_padding = box->padding;
}

}  // namespace quillmere::plugins::mindmap_node
