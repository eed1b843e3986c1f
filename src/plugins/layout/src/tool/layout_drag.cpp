/*
 * Follows one element dragged over layout containers, works out the slot it would take, previews
 * that slot and turns the drop into an undoable commit. start_layout_drag stores a LayoutDragState
 * as tool state in the InteractionState, move_layout_drag keeps its target, index and rects
 * current, and drop_layout_drag reads them to reorder, join or leave a container. For a grid
 * container with members the slot comes from fixed_grid_slot when columns or rows are set and from
 * flow_slot otherwise; both expect member counts and lists without the dragged element. Moving and
 * dropping do nothing until a state is stored, and clean_up_layout_drag releases it.
 */
#include "tool/layout_drag.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>
#include <variant>
#include <vector>

#include "model/layout_codec.hpp"
#include "model/container_members.hpp"
#include "model/layout_operations.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/preview_item.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/spatial/rect_contains.hpp"
#include "quillmere/renderer/tools/select_commands.hpp"

namespace quillmere::plugins::layout {
namespace {

using core::Entity;
using core::Rect;
using core::Vec2;

// The size a slot takes for an element without bounds.
constexpr Vec2 drag_fallback_size{80.0f, 80.0f};
// The least margin a flow row's hover rect keeps around the row, so that small gaps still leave room.
constexpr float flow_hover_margin = 16.0f;

// Matches by kind alone, so erasing with this test also takes out dashed boxes, insertion lines
// and drop zones that were pushed from elsewhere.
bool is_layout_drag_preview(const core::PreviewItem& item) {
  return std::holds_alternative<core::preview::DashedBox>(item) ||
         std::holds_alternative<core::preview::InsertionLine>(item) ||
         std::holds_alternative<core::preview::DropZone>(item);
}

void remove_layout_drag_previews(core::InteractionState& interaction) {
  std::erase_if(interaction.preview_items, is_layout_drag_preview);
  interaction.needs_redraw = true;
}

// Turns a floored quotient into a count in [0, high]; NaN counts as 0. Done in float, because converting an
// infinite or NaN float to an integer is undefined.
std::size_t clamped_cell(float quotient, std::size_t high) {
  // NaN compares false with everything, so it would slip past both range checks below and reach
  // the cast.
  if (std::isnan(quotient)) return 0;
  const float floored = std::floor(quotient);
  // With high = 5, a quotient of -0.3 floors to -1 and gives 0, 2.7 gives 2 and 7.2 gives 5.
  // Infinities end in one of these two checks as well.
  if (floored <= 0.0f) return 0;
  if (floored >= static_cast<float>(high)) return high;
  return static_cast<std::size_t>(floored);
}

// The world box of a decoration: its bounds scaled and moved by its transform, rotation ignored.
Rect placed_box(const core::BoundingBox& bounds, const core::Transform& transform) {
  return core::scale_translate_bounds(Rect{bounds.min.x, bounds.min.y, bounds.max.x, bounds.max.y},
                                      transform.position.x, transform.position.y, transform.scale.x, transform.scale.y);
}

// Raises the dragged element and then the non-selectable elements that overlap it from a higher
// z-index, so that what lay over it is raised along with it. An element without a ZIndex counts as
// 0, and one without bounds is raised alone.
void raise_member_with_decorations(core::ToolCallContext& context, Entity dragged) {
  core::InteractionState& interaction = context.interaction;
  interaction.raise_entity(dragged);
  std::int32_t z = 0;
  if (const auto own_z = context.world.get<core::ZIndex>(dragged)) z = own_z->value;
  const auto box = core::behavior_world_bounds(context.behaviors, context.world, dragged);
  if (!box) return;
  context.world.query<const core::NonSelectable, const core::ZIndex, const core::BoundingBox, const core::Transform>()
      .for_each([&](Entity entity, const core::NonSelectable&, const core::ZIndex& stacking,
                    const core::BoundingBox& bounds, const core::Transform& transform) {
        // Equal z-index is not enough: only what is stacked strictly above the element follows it.
        if (stacking.value <= z) return;
        if (core::rects_intersect(placed_box(bounds, transform), *box)) interaction.raise_entity(entity);
      });
}

// Collects a container's members on the first visit of a drag and reuses that list afterwards, so
// changes to the container during the drag do not show up here. The list leaves out the dragged
// element. Do not hold the returned reference across a call for another container, because that
// call may append to the cache.
const std::vector<LayoutPluginMember>& cached_members(LayoutDragState& drag, const core::ToolCallContext& context,
                                                      Entity container) {
  for (const auto& [entity, members] : drag.member_cache) {
    if (entity == container) return members;
  }
  drag.member_cache.emplace_back(container,
                                 collect_container_members(context.world, context.behaviors, container, drag.dragged));
  return drag.member_cache.back().second;
}

// The slot at the content's top-left corner of an empty container, the size of the dragged element.
DropSlot empty_container_slot(const core::ToolCallContext& context, Entity container, const LayoutContainer& settings,
                              Vec2 dragged_size) {
  DropSlot slot;
  const auto box = core::behavior_world_bounds(context.behaviors, context.world, container);
  if (!box) return slot;
  // Negative padding counts as 0, as it does in fixed_grid_slot.
  const float x = box->min_x + std::max(settings.padding.left, 0.0f);
  const float y = box->min_y + std::max(settings.padding.top, 0.0f);
  slot.indicator = Rect{x, y, x + dragged_size.x, y + dragged_size.y};
  slot.hover_rect = slot.indicator;
  return slot;
}

// Picks the slot rule for the container. The empty check comes before the mode check, so an empty
// container gets a slot at its corner in any mode, while a container with members gets one only in
// grid mode. A default slot has no hover rect to hold the pointer, so move_layout_drag works it
// out again on the next move.
DropSlot slot_in(const core::ToolCallContext& context, Entity container, std::span<const LayoutPluginMember> members,
                 const LayoutDragState& drag, Vec2 pointer) {
  const core::WorldContext& world = context.world;
  const auto settings = world.get<LayoutContainer>(container);
  if (!settings) return {};
  if (members.empty()) return empty_container_slot(context, container, *settings, drag.dragged_size);
  if (settings->mode != LayoutMode::grid) return {};
  if (settings->grid_columns == 0 && settings->grid_rows == 0) {
    return flow_slot(members, *settings, pointer, drag.dragged_size);
  }
  const auto bounds = world.get<core::BoundingBox>(container);
  const auto transform = world.get<core::Transform>(container);
  if (!bounds || !transform) return {};
  // The grab offset is the element's centre minus the pointer, taken when the drag began, so
  // adding it to the pointer gives the centre now. The flow rule above works with the bare pointer
  // instead.
  const Vec2 centre{pointer.x + drag.grab_offset.x, pointer.y + drag.grab_offset.y};
  DropSlot slot = fixed_grid_slot(*settings, *bounds, *transform, members.size(), centre, drag.dragged_size);
  // The cell holds the element's centre; the pointer that keeps it there lies off by the grab offset.
  if (slot.hover_rect) {
    // With a grab offset of 10 in x, a cell spanning 100 to 200 is kept by pointers from 90 to
    // 190.
    slot.hover_rect->min_x -= drag.grab_offset.x;
    slot.hover_rect->max_x -= drag.grab_offset.x;
    slot.hover_rect->min_y -= drag.grab_offset.y;
    slot.hover_rect->max_y -= drag.grab_offset.y;
  }
  return slot;
}

// Shows the container as a drop zone and the slot as a rectangle of four insertion lines. A
// container without bounds loses only the zone; the slot is still outlined if there is one.
void push_slot_previews(core::ToolCallContext& context, Entity container, const std::optional<Rect>& indicator) {
  core::InteractionState& interaction = context.interaction;
  if (const auto box = core::behavior_world_bounds(context.behaviors, context.world, container)) {
    interaction.push_preview_item(core::preview::DropZone{{box->min_x, box->min_y}, {box->max_x, box->max_y}});
  }
  if (!indicator) return;
  const core::preview::Point top_left{indicator->min_x, indicator->min_y};
  const core::preview::Point top_right{indicator->max_x, indicator->min_y};
  const core::preview::Point bottom_right{indicator->max_x, indicator->max_y};
  const core::preview::Point bottom_left{indicator->min_x, indicator->max_y};
  interaction.push_preview_item(core::preview::InsertionLine{top_left, top_right});
  interaction.push_preview_item(core::preview::InsertionLine{top_right, bottom_right});
  interaction.push_preview_item(core::preview::InsertionLine{bottom_right, bottom_left});
  interaction.push_preview_item(core::preview::InsertionLine{bottom_left, top_left});
}

// A length's value counts only when its kind carries one.
bool same_length(const LayoutLength& a, const LayoutLength& b) {
  if (a.kind != b.kind) return false;
  return a.kind == LayoutLength::Kind::automatic || a.value == b.value;
}

// Decides whether a drop has to write a member at all, so that members whose place stays the same
// produce no command.
bool same_item(const LayoutItem& a, const LayoutItem& b) {
  return a.container == b.container && a.order == b.order && same_length(a.width, b.width) &&
         same_length(a.height, b.height);
}

// A copy, so that no borrow of the store outlives the read.
std::optional<LayoutItem> stored_item(const core::WorldContext& world, Entity entity) {
  const auto stored = world.get<LayoutItem>(entity);
  if (!stored) return std::nullopt;
  return *stored;
}

// The JSON of what the layout writes when it places an element: its transform and the components its
// behaviour changes when it is resized.
std::vector<nlohmann::json> placement_components(const core::ToolCallContext& context, Entity entity) {
  std::vector<nlohmann::json> out;
  if (const auto transform = context.world.get<core::Transform>(entity))
    out.push_back(core::transform_to_json(*transform));
  // Without a component registry only the transform can be recorded.
  if (context.components == nullptr) return out;
  for (const std::string& key :
       core::behavior_resized_component_types(context.behaviors, context.world, entity, true)) {
    // The transform is already the first entry; taking it again here would put two commands for it
    // into the commit.
    if (key == core::Transform::registry_key) continue;
    if (auto json = context.components->snapshot_component(context.world, entity, key)) out.push_back(std::move(*json));
  }
  return out;
}

// One member's item on both sides of the drop: `after` feeds the forward command, `before` the
// inverse one.
struct ItemChange {
  Entity entity;
  LayoutItem before;
  LayoutItem after;
};

// Ends the visual move only. The drag record, the raised entities and the previews are left to
// clean_up_layout_drag.
void end_move(core::InteractionState& interaction) {
  interaction.clear_transform_overrides();
  interaction.dragging = false;
}

// Builds the new member order of the target, and of the source if that is another container,
// writes the changed items straight into the world and returns the matching forward and inverse
// commands. Returns nothing when the drop changes no item.
std::optional<core::UiEvent> drop_into(core::ToolCallContext& context, const LayoutDragState& drag, Entity target) {
  core::WorldContext& world = context.world;
  const Entity dragged = drag.dragged;
  const std::optional<LayoutItem> dragged_item = stored_item(world, dragged);
  std::optional<Entity> source = drag.source_container;
  // The container recorded at the start of the drag wins; the item's own container is used only
  // when none was recorded.
  if (!source && dragged_item) source = dragged_item->container;

  std::vector<Entity> source_list;
  if (source) {
    // Members are collected anew rather than taken from the drag's cache, and without the dragged
    // element, because the target index counts the others only.
    for (const LayoutPluginMember& member : collect_container_members(world, context.behaviors, *source, dragged)) {
      source_list.push_back(member.entity);
    }
  }
  std::vector<Entity> target_list;
  if (source == target) {
    target_list = source_list;
  } else {
    for (const LayoutPluginMember& member : collect_container_members(world, context.behaviors, target, dragged)) {
      target_list.push_back(member.entity);
    }
  }
  // The container may have fewer members now than when the index was found, so the index is capped
  // to an append. Dropping D at index 1 of A, B, C gives A, D, B, C with orders 0 to 3.
  const std::size_t at = std::min(drag.target_index, target_list.size());
  target_list.insert(target_list.begin() + static_cast<std::ptrdiff_t>(at), dragged);

  std::vector<ItemChange> changes;
  // Records a change only if the item really differs. An entity without a stored item is skipped
  // but still uses up its position, and an empty `container` keeps the one the item has.
  const auto renumber = [&](Entity entity, std::size_t position, std::optional<Entity> container) {
    const std::optional<LayoutItem> stored = stored_item(world, entity);
    if (!stored) return;
    LayoutItem after = *stored;
    after.order = static_cast<std::int32_t>(position);
    if (container) after.container = *container;
    if (!same_item(*stored, after)) changes.push_back({entity, *stored, after});
  };
  // Closes the gap the element leaves behind: if A, D, B had orders 0, 1, 2 and D moves out, B
  // goes from 2 to 1.
  if (source && *source != target) {
    for (std::size_t i = 0; i < source_list.size(); ++i) renumber(source_list[i], i, std::nullopt);
  }
  std::optional<LayoutItem> joined;
  for (std::size_t i = 0; i < target_list.size(); ++i) {
    // An element that was in no container gets a new item with automatic lengths, which must be
    // added rather than set. One that already has an item goes through renumber and keeps its
    // width and height.
    if (target_list[i] == dragged && !dragged_item) {
      joined = LayoutItem{target, static_cast<std::int32_t>(i), LayoutLength::automatic(), LayoutLength::automatic()};
      continue;
    }
    renumber(target_list[i], i, target);
  }
  // Nothing to commit, so there is no event. end_move is not called here, which leaves the
  // transform overrides and the dragging flag as they are.
  if (changes.empty() && !joined) {
    clean_up_layout_drag(context.interaction);
    return std::nullopt;
  }

  std::vector<core::WorldCommand> forward;
  std::vector<core::WorldCommand> inverse;
  for (const ItemChange& change : changes) {
    (void)world.insert_component(change.entity, change.after);
    forward.emplace_back(core::WorldCommand::SetComponent{change.entity, layout_item_to_json(change.after)});
    inverse.emplace_back(core::WorldCommand::SetComponent{change.entity, layout_item_to_json(change.before)});
  }
  if (joined) {
    (void)world.insert_component(dragged, *joined);
    forward.emplace_back(core::WorldCommand::AddComponent{dragged, layout_item_to_json(*joined)});
    inverse.emplace_back(core::WorldCommand::RemoveComponent{dragged, std::string(LayoutItem::registry_key)});
    // The layout moves and sizes the new member without a command of its own; undo, which takes the
    // membership back, must also put the element back where and as large as it stood, and redo starts it
    // from there again.
    for (nlohmann::json& component : placement_components(context, dragged)) {
      // The copy has to come first, since the next line moves the same JSON away.
      forward.emplace_back(core::WorldCommand::SetComponent{dragged, component});
      inverse.emplace_back(core::WorldCommand::SetComponent{dragged, std::move(component)});
    }
  }
  // Undo has to run backwards: for a joined element it restores the placement components, then
  // removes the item, then puts back the orders of the other members.
  std::reverse(inverse.begin(), inverse.end());

  end_move(context.interaction);
  clean_up_layout_drag(context.interaction);
  return renderer::world_commit_event(forward, inverse);
}

// Takes the element out of its container and leaves it where the drag put it. An element without
// an item has nothing to leave, so only the drag is cleaned up.
std::optional<core::UiEvent> drop_outside(core::ToolCallContext& context, Entity dragged) {
  core::WorldContext& world = context.world;
  const std::optional<LayoutItem> stored = stored_item(world, dragged);
  if (!stored) {
    clean_up_layout_drag(context.interaction);
    return std::nullopt;
  }
  const LayoutItem old_item = *stored;
  // Copied before the insert below overwrites it, because the inverse command needs the old
  // transform.
  std::optional<core::Transform> before;
  if (const auto transform = world.get<core::Transform>(dragged)) before = *transform;
  // Must be read before end_move clears the overrides. Without an override the element keeps its
  // stored transform.
  std::optional<core::Transform> after = context.interaction.transform_override(dragged);
  if (!after) after = before;
  if (after && before) {
    (void)world.insert_component(dragged, *after);
  }
  (void)world.remove_component<LayoutItem>(dragged);
  // The select tool does not write its own move when a plug-in commits the drop: the override now lives in
  // the Transform, and a stale one would keep showing the element where the drag left it.
  end_move(context.interaction);
  clean_up_layout_drag(context.interaction);

  std::vector<core::WorldCommand> forward;
  std::vector<core::WorldCommand> inverse;
  forward.emplace_back(core::WorldCommand::RemoveComponent{dragged, std::string(LayoutItem::registry_key)});
  inverse.emplace_back(core::WorldCommand::AddComponent{dragged, layout_item_to_json(old_item)});
  // An element that did not move commits only the change of membership.
  if (before && after && *before != *after) {
    forward.emplace_back(core::WorldCommand::SetComponent{dragged, core::transform_to_json(*after)});
    inverse.emplace_back(core::WorldCommand::SetComponent{dragged, core::transform_to_json(*before)});
  }
  return renderer::world_commit_event(forward, inverse);
}

}  // namespace

// Divides the content box into cells for the members plus the dragged element and returns the cell
// under `centre`. `member_count` must leave out the dragged element.
DropSlot fixed_grid_slot(const LayoutContainer& settings, const core::BoundingBox& bounds,
                         const core::Transform& transform, std::size_t member_count, Vec2 centre, Vec2 dragged_size) {
  const std::size_t n = member_count;
  const float left = std::max(settings.padding.left, 0.0f);
  const float right = std::max(settings.padding.right, 0.0f);
  const float top = std::max(settings.padding.top, 0.0f);
  const float bottom = std::max(settings.padding.bottom, 0.0f);
  // The absolute scale keeps the size positive for a mirrored container. The position is taken as
  // the centre of the box, and rotation is ignored.
  const float width = std::abs(transform.scale.x) * (bounds.max.x - bounds.min.x);
  const float height = std::abs(transform.scale.y) * (bounds.max.y - bounds.min.y);
  const float content_left = transform.position.x - width / 2 + left;
  const float content_top = transform.position.y - height / 2 + top;
  // At least 1, so that padding larger than the container cannot lead to a zero divisor or a
  // negative root below.
  const float inner_width = std::max(width - left - right, 1.0f);
  const float inner_height = std::max(height - top - bottom, 1.0f);

  std::size_t columns = settings.grid_columns;
  if (columns == 0) {
    // Aims at roughly square cells. For 5 members in a 300 by 200 content box this is sqrt(1.5 *
    // 6) = 3 columns.
    const float derived = std::round(std::sqrt(inner_width / inner_height * static_cast<float>(n + 1)));
    columns = clamped_cell(derived, n + 1);
    // `columns` is a divisor below and is also used as `columns - 1` in unsigned arithmetic, so 0
    // must not get through.
    columns = std::max<std::size_t>(columns, 1);
  }
  // Rounds up, counting the dragged element: 5 members in 3 columns give (5 + 1 + 2) / 3 = 2 rows.
  const std::size_t rows = (n + 1 + columns - 1) / columns;
  const float cell_width =
      (inner_width - static_cast<float>(columns - 1) * settings.gap_x) / static_cast<float>(columns);
  const float cell_height = (inner_height - static_cast<float>(rows - 1) * settings.gap_y) / static_cast<float>(rows);

  const float step_x = settings.gap_x + cell_width;
  const float step_y = settings.gap_y + cell_height;
  // A step includes the gap after the cell, so a centre in a gap belongs to the cell before it. A
  // step of 0 makes the quotient infinite or NaN, which clamped_cell turns into a valid count.
  const std::size_t row = clamped_cell((centre.y - content_top) / step_y, n);
  const std::size_t column = clamped_cell((centre.x - content_left) / step_x, columns - 1);

  DropSlot slot;
  // Positions past the last member all mean append. With 5 members in 3 columns, row 1 and column
  // 1 give 4, while row 2 and column 0 give 6, which is capped to 5.
  slot.index = std::min(row * columns + column, n);
  const float x0 = content_left + static_cast<float>(column) * step_x;
  const float y0 = content_top + static_cast<float>(row) * step_y;
  slot.indicator = Rect{x0, y0, x0 + std::min(cell_width, dragged_size.x), y0 + std::min(cell_height, dragged_size.y)};
  // Includes the gap to the right and below, so that the hover rects of neighbouring cells meet.
  slot.hover_rect = Rect{x0, y0, x0 + cell_width + settings.gap_x, y0 + cell_height + settings.gap_y};
  return slot;
}

// Groups the members into visual rows, takes the row whose centre is nearest to the pointer and
// puts the slot before the first member there whose centre lies to the right of the pointer. The
// index counts members row by row, left to right.
DropSlot flow_slot(std::span<const LayoutPluginMember> members, const LayoutContainer& settings, Vec2 pointer,
                   Vec2 dragged_size) {
  struct Row {
    // Points into the caller's span, so nothing is copied and a row must not outlive `members`.
    std::vector<const LayoutPluginMember*> records;
    float top = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    float centre() const { return (top + bottom) / 2; }
  };
  std::vector<const LayoutPluginMember*> sorted;
  sorted.reserve(members.size());
  for (const LayoutPluginMember& member : members) sorted.push_back(&member);
  std::stable_sort(sorted.begin(), sorted.end(), [](const LayoutPluginMember* a, const LayoutPluginMember* b) {
    return point_row_order_less({a->rect.min_x, a->rect.min_y}, {b->rect.min_x, b->rect.min_y});
  });
  std::vector<Row> rows;
  for (const LayoutPluginMember* record : sorted) {
    const Rect& r = record->rect;
    // Only the latest row is compared, which relies on the sort above. Touching counts as
    // overlapping, and a row grows as it takes members: one spanning 0 to 50 accepts 40 to 90 and
    // then also 80 to 120.
    if (!rows.empty() && rows.back().bottom >= r.min_y && r.max_y >= rows.back().top) {
      Row& row = rows.back();
      row.records.push_back(record);
      row.top = std::min(row.top, r.min_y);
      row.bottom = std::max(row.bottom, r.max_y);
      row.left = std::min(row.left, r.min_x);
      row.right = std::max(row.right, r.max_x);
      continue;
    }
    rows.push_back(Row{{record}, r.min_y, r.max_y, r.min_x, r.max_x});
  }
  DropSlot slot;
  if (rows.empty()) return slot;
  for (Row& row : rows) {
    // Members of one row can start at different heights, so the row is sorted by left edge for the
    // scan below.
    std::stable_sort(
        row.records.begin(), row.records.end(),
        [](const LayoutPluginMember* a, const LayoutPluginMember* b) { return a->rect.min_x < b->rect.min_x; });
  }

  std::size_t chosen = 0;
  float nearest = std::abs(rows[0].centre() - pointer.y);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const float distance = std::abs(rows[i].centre() - pointer.y);
    // Strictly less, so the earlier row wins when two are equally near.
    if (distance < nearest) {
      nearest = distance;
      chosen = i;
    }
  }
  const Row& row = rows[chosen];
  // Stays at the row's size when no centre lies to the right of the pointer, which means the end
  // of the row. With centres at 50, 150 and 250, a pointer at 160 gives 2.
  std::size_t k = row.records.size();
  for (std::size_t i = 0; i < row.records.size(); ++i) {
    if (rect_center(row.records[i]->rect).x > pointer.x) {
      k = i;
      break;
    }
  }
  std::size_t above = 0;
  for (std::size_t i = 0; i < chosen; ++i) above += rows[i].records.size();
  const std::size_t n = members.size();
  const bool at_end = k == row.records.size();
  // With rows of 3 and 2 members, a slot before the second member of the second row is 3 + 1 = 4.
  // The end of the first row is 3, the same index as before the first member of the second row.
  slot.index = (chosen + 1 == rows.size() && at_end) ? n : std::min(above + k, n);

  if (!at_end) {
    const Rect& e = row.records[k]->rect;
    // Drawn over the member that would make way, and no larger than it.
    slot.indicator = Rect{e.min_x, e.min_y, e.min_x + std::min(dragged_size.x, e.width()),
                          e.min_y + std::min(dragged_size.y, e.height())};
  } else {
    const Rect& l = row.records.back()->rect;
    // After the row's last member nobody makes way, so the outline has the dragged element's full
    // size, one gap further on.
    const float x = l.max_x + settings.gap_x;
    slot.indicator = Rect{x, l.min_y, x + dragged_size.x, l.min_y + dragged_size.y};
  }

  const float margin_x = std::max(settings.gap_x, flow_hover_margin);
  const float margin_y = std::max(settings.gap_y, flow_hover_margin);
  // Across the row only the span between the centres around the slot keeps it: a rect as wide as the row
  // would hold the first slot found while the pointer travels along the row.
  Rect hover;
  hover.min_x = k == 0 ? row.left - margin_x : rect_center(row.records[k - 1]->rect).x;
  // At the end of the row the rect reaches far enough to cover the outline drawn there, because
  // the margin is at least the gap and the dragged width is added.
  hover.max_x =
      at_end ? row.right + margin_x + std::max(dragged_size.x, flow_hover_margin) : rect_center(row.records[k]->rect).x;
  // The borders lie midway between row centres, just where the nearest row changes. The outer rows
  // get a margin instead.
  hover.min_y = chosen == 0 ? row.top - margin_y : (rows[chosen - 1].centre() + row.centre()) / 2;
  hover.max_y = chosen + 1 == rows.size() ? row.bottom + margin_y : (row.centre() + rows[chosen + 1].centre()) / 2;
  slot.hover_rect = hover;
  return slot;
}

// Begins a drag for exactly one element that is neither a container nor marked NonLayoutItem;
// otherwise no state is stored. The previews appear only with the first move that needs them.
void start_layout_drag(core::ToolCallContext& context, std::span<const Entity> entities) {
  if (entities.size() != 1) return;
  const Entity dragged = entities[0];
  const core::WorldContext& world = context.world;
  if (world.world.has<LayoutContainer>(dragged) || world.world.has<NonLayoutItem>(dragged)) return;

  LayoutDragState drag;
  drag.dragged = dragged;
  drag.dragged_size = drag_fallback_size;
  if (const auto rect = layout_element_bounds(world, context.behaviors, dragged)) {
    drag.dragged_size = core::rect_size(*rect);
    const Vec2 centre = core::rect_center(*rect);
    // From the pointer to the element's centre: a centre at 100 grabbed at 90 gives 10.
    drag.grab_offset = {centre.x - context.input.world_position.x, centre.y - context.input.world_position.y};
  }
  if (const std::optional<LayoutItem> item = stored_item(world, dragged)) {
    const Entity source = item->container;
    drag.source_container = source;
    // Collected with the dragged element in it, to find its position. That position is also the
    // index that puts it back among the others: D is at 1 in A, D, B, and inserting at 1 into A, B
    // restores the order.
    const std::vector<LayoutPluginMember> all = collect_container_members(world, context.behaviors, source);
    const auto found = std::ranges::find(all, dragged, &LayoutPluginMember::entity);
    drag.target_index = static_cast<std::size_t>(found - all.begin());
    std::vector<LayoutPluginMember> others;
    others.reserve(all.size());
    for (const LayoutPluginMember& member : all) {
      if (member.entity != dragged) others.push_back(member);
    }
    // Fills the cache for the source container, so that moving over it does not collect its
    // members again.
    drag.member_cache.emplace_back(source, std::move(others));
  }
  drag.target_container = drag.source_container;
  // Read before the state is moved away in the next call.
  const bool member = drag.source_container.has_value();
  set_layout_drag_state(context.interaction, std::move(drag));
  if (member) raise_member_with_decorations(context, dragged);
}

// Finds the container under the pointer and the slot in it. While the target stays the same and
// the pointer is inside the hover rect, the slot is kept, which stops it from jumping as the
// pointer makes small moves.
void move_layout_drag(core::ToolCallContext& context) {
  core::InteractionState& interaction = context.interaction;
  auto* drag = interaction.tool_state<LayoutDragState>(layout_drag_state_name);
  if (drag == nullptr) return;
  const Vec2 pointer = context.input.world_position;
  const std::optional<Entity> target = smallest_container_at(context.world, pointer);
  if (target == drag->target_container && drag->hover_rect &&
      core::rect_contains_point(*drag->hover_rect, pointer.x, pointer.y))
    return;

  DropSlot slot;
  // Away from any container the last index is kept, so only the target and the indicator decide
  // whether anything changed.
  slot.index = drag->target_index;
  if (target) {
    const std::vector<LayoutPluginMember>& members = cached_members(*drag, context, *target);
    slot = slot_in(context, *target, members, *drag, pointer);
  }
  // Compared before the state is overwritten below. The hover rect is left out because it is not
  // drawn, yet it is stored even when the previews stay as they are.
  const bool unchanged =
      target == drag->target_container && slot.index == drag->target_index && slot.indicator == drag->indicator;
  drag->target_container = target;
  drag->target_index = slot.index;
  drag->indicator = slot.indicator;
  drag->hover_rect = slot.hover_rect;
  if (unchanged) return;
  std::erase_if(interaction.preview_items, is_layout_drag_preview);
  if (target) push_slot_previews(context, *target, slot.indicator);
  interaction.needs_redraw = true;
}

// Can be called without a running drag. The raised entities are cleared only if a drag state
// exists, so that check has to come before the state is removed.
void clean_up_layout_drag(core::InteractionState& interaction) {
  if (layout_drag_state(interaction) != nullptr && !interaction.raised_entities.empty()) {
    interaction.raised_entities.clear();
  }
  interaction.remove_tool_state(layout_drag_state_name);
  remove_layout_drag_previews(interaction);
}

// Commits to the target found by the last move, or takes the element out of its container when
// there was none. Returns nothing if no drag is running or the drop changes nothing.
std::optional<core::UiEvent> drop_layout_drag(core::ToolCallContext& context) {
  const LayoutDragState* stored = layout_drag_state(context.interaction);
  if (stored == nullptr) return std::nullopt;
  // The clean-up releases the record, so the drop works on a copy of what it needs (the member cache stays).
  LayoutDragState drag;
  drag.dragged = stored->dragged;
  drag.source_container = stored->source_container;
  drag.target_container = stored->target_container;
  drag.target_index = stored->target_index;
  if (drag.target_container) return drop_into(context, drag, *drag.target_container);
  return drop_outside(context, drag.dragged);
}

}  // namespace quillmere::plugins::layout
