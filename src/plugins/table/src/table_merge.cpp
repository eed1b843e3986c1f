#include "quillmere/plugins/table/commands.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/shape/model/shape_codec.hpp"
#include "quillmere/plugins/shape/system/db_top_rings.hpp"
#include "quillmere/renderer/host/history.hpp"
#include "quillmere/renderer/host/host.hpp"

namespace quillmere::plugins::table {

namespace core = quillmere::core;
using core::Entity;
using core::WorldCommand;
using nlohmann::json;
using renderer::Host;

namespace {

constexpr float min_track = 40.0f;
constexpr float stroke = 1.5f;

// A count of the table components: a non-negative JSON integer, else the default.
std::uint64_t count_or(const json& object, const char* key, std::uint64_t fallback) {
  if (!object.is_object()) return fallback;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return fallback;
  if (!found->is_number_unsigned() && found->get<std::int64_t>() < 0) return fallback;
  return found->get<std::uint64_t>();
}

std::optional<json> component(const Host& host, Entity entity, std::string_view key) {
  return host.component_registry->serialize_component(host.world, entity, key);
}

struct Slot {
  std::uint64_t row = 0;
  std::uint64_t col = 0;
};

std::optional<Slot> cell_slot(const Host& host, Entity entity) {
  const auto meta = component(host, entity, cell_key);
  if (!meta) return std::nullopt;
  return Slot{count_or(*meta, "row", 0), count_or(*meta, "col", 0)};
}

struct Span {
  std::uint64_t rows = 1;
  std::uint64_t cols = 1;
};

// A missing span, or one of 0, counts as 1.
Span cell_span(const Host& host, Entity entity) {
  Span span;
  if (const auto stored = component(host, entity, cell_span_key)) {
    span = Span{count_or(*stored, "rowSpan", 1), count_or(*stored, "colSpan", 1)};
  } else if (const auto meta = component(host, entity, cell_key)) {
    span = Span{count_or(*meta, "rowSpan", 1), count_or(*meta, "colSpan", 1)};
  }
  span.rows = std::max<std::uint64_t>(span.rows, 1);
  span.cols = std::max<std::uint64_t>(span.cols, 1);
  return span;
}

bool is_cell_typed(const core::WorldContext& world, Entity entity) {
  const auto type = world.get<core::EntityType>(entity);
  return type && type->name == cell_kind;
}

// The rectangle a cell is measured by: a rect geometry scaled about the position, else the scaled bounds.
core::Rect measured_rect(const core::WorldContext& world, Entity entity, const core::BoundingBox& box,
                         const core::Transform& transform) {
  const float sx = transform.scale.x;
  const float sy = transform.scale.y;
  const float px = transform.position.x;
  const float py = transform.position.y;
  if (const auto geometry = world.get<core::Geometry>(entity); geometry && geometry->kind == core::Geometry::rect) {
    const float hw = std::abs(sx) * geometry->values[0] * 0.5f;
    const float hh = std::abs(sy) * geometry->values[1] * 0.5f;
    return {px - hw, py - hh, px + hw, py + hh};
  }
  const float x0 = box.min.x * sx;
  const float x1 = box.max.x * sx;
  const float y0 = box.min.y * sy;
  const float y1 = box.max.y * sy;
  return {std::min(x0, x1) + px, std::min(y0, y1) + py, std::max(x0, x1) + px, std::max(y0, y1) + py};
}

}  // namespace

std::vector<TableCellEntry> collect_table_cells(const Host& host, Entity table, std::uint64_t rows, std::uint64_t cols) {
  std::vector<TableCellEntry> result;
  if (!host.component_registry) return result;
  const core::WorldContext& world = host.world;
  const std::uint64_t slots =
      (cols != 0 && rows > std::numeric_limits<std::uint64_t>::max() / cols) ? std::numeric_limits<std::uint64_t>::max()
                                                                             : rows * cols;
  struct Candidate {
    bool placed = false;
    std::uint64_t row = 0;
    std::uint64_t col = 0;
    Entity entity;
    float x = 0.0f;
    float y = 0.0f;
  };
  std::vector<Candidate> candidates;
  std::unordered_set<Entity> seen;
  const auto consider = [&](Entity entity) {
    const auto slot = cell_slot(host, entity);
    if (!slot && !is_cell_typed(world, entity)) return;
    Candidate candidate{slot.has_value(), slot ? slot->row : 0, slot ? slot->col : 0, entity, 0.0f, 0.0f};
    if (const auto transform = world.get<core::Transform>(entity)) {
      candidate.x = transform->position.x;
      candidate.y = transform->position.y;
    }
    candidates.push_back(candidate);
  };
  if (const auto list = world.get<core::GroupMembers>(table)) {
    for (const Entity member : list->members) {
      if (!seen.insert(member).second) continue;
      const auto membership = world.get<core::GroupMember>(member);
      if (!membership || membership->group != table) continue;
      consider(member);
    }
  }
  for (auto [entity, membership, transform] : world.query<const core::GroupMember, const core::Transform>()) {
    (void)transform;
    if (membership.group != table || !seen.insert(entity).second) continue;
    consider(entity);
  }

  std::vector<Candidate> placed;
  for (const Candidate& candidate : candidates) {
    if (candidate.placed && candidate.row < rows && candidate.col < cols) placed.push_back(candidate);
  }
  const auto by_slot = [](const Candidate& a, const Candidate& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; };
  if (placed.size() == slots) {
    std::vector<Candidate> sorted = placed;
    std::sort(sorted.begin(), sorted.end(), by_slot);
    const bool distinct = std::adjacent_find(sorted.begin(), sorted.end(), [](const Candidate& a, const Candidate& b) {
                            return a.row == b.row && a.col == b.col;
                          }) == sorted.end();
    if (distinct) {
      for (const Candidate& c : sorted) result.push_back(TableCellEntry{c.entity, c.row, c.col});
      return result;
    }
  }
  if (slots != 0 && candidates.size() == slots) {
    // Renumbered by position; a NaN compares equal to everything, keeping candidate order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      if (a.y < b.y) return true;
      if (b.y < a.y) return false;
      return a.x < b.x;
    });
    for (std::size_t j = 0; j < candidates.size(); ++j) {
      result.push_back(TableCellEntry{candidates[j].entity, j / cols, j % cols});
    }
    return result;
  }
  for (const Candidate& c : placed) result.push_back(TableCellEntry{c.entity, c.row, c.col});
  return result;
}

std::optional<TableGrid> measure_table_grid(const Host& host, std::uint64_t rows, std::uint64_t cols,
                                            std::span<const TableCellEntry> cells) {
  const core::WorldContext& world = host.world;
  TableGrid grid;
  grid.column_widths.assign(cols, 0.0f);
  grid.row_heights.assign(rows, 0.0f);
  std::vector<std::uint32_t> col_counts(cols, 0);
  std::vector<std::uint32_t> row_counts(rows, 0);
  float min_x = std::numeric_limits<float>::infinity();
  float min_y = std::numeric_limits<float>::infinity();

  struct Measured {
    const TableCellEntry* cell;
    float width;
    float height;
    Span span;
  };
  std::vector<Measured> measured;
  for (const TableCellEntry& cell : cells) {
    const auto box = world.get<core::BoundingBox>(cell.entity);
    const auto transform = world.get<core::Transform>(cell.entity);
    if (!box || !transform) continue;
    const core::Rect rect = measured_rect(world, cell.entity, *box, *transform);
    const Span span = host.component_registry ? cell_span(host, cell.entity) : Span{};
    const float w = rect.max_x - rect.min_x;
    const float h = rect.max_y - rect.min_y;
    if (span.cols <= 1 && cell.col < cols) {
      grid.column_widths[cell.col] += std::max(w - stroke, min_track);
      ++col_counts[cell.col];
    }
    if (span.rows <= 1 && cell.row < rows) {
      grid.row_heights[cell.row] += std::max(h - stroke, min_track);
      ++row_counts[cell.row];
    }
    if (rect.min_x < min_x) min_x = rect.min_x;
    if (rect.min_y < min_y) min_y = rect.min_y;
    measured.push_back(Measured{&cell, w, h, span});
  }
  if (!std::isfinite(min_x) || !std::isfinite(min_y)) return std::nullopt;
  for (std::uint64_t c = 0; c < cols; ++c) {
    if (col_counts[c] != 0) grid.column_widths[c] /= static_cast<float>(col_counts[c]);
  }
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (row_counts[r] != 0) grid.row_heights[r] /= static_cast<float>(row_counts[r]);
  }
  // Tracks that only spanning cells reach share what those cells leave over.
  const auto share = [](std::vector<float>& tracks, const std::vector<std::uint32_t>& counts, std::uint64_t start,
                        std::uint64_t span, float size) {
    float known = 0.0f;
    std::vector<std::uint64_t> unknown;
    for (std::uint64_t k = start; k < start + span && k < tracks.size(); ++k) {
      if (counts[k] != 0) {
        known += tracks[k];
      } else {
        unknown.push_back(k);
      }
    }
    if (unknown.empty()) return;
    const float each = std::max((std::max(size - stroke, min_track) - known) / static_cast<float>(unknown.size()), min_track);
    for (const std::uint64_t k : unknown) tracks[k] = each;
  };
  for (const Measured& m : measured) {
    if (m.span.cols > 1) share(grid.column_widths, col_counts, m.cell->col, m.span.cols, m.width);
    if (m.span.rows > 1) share(grid.row_heights, row_counts, m.cell->row, m.span.rows, m.height);
  }
  for (float& w : grid.column_widths) w = std::max(w, min_track);
  for (float& h : grid.row_heights) h = std::max(h, min_track);
  grid.origin_x = min_x;
  grid.origin_y = min_y;
  return grid;
}

CellRect table_cell_rect(const TableGrid& grid, std::uint64_t col, std::uint64_t row, std::uint64_t col_span,
                         std::uint64_t row_span) {
  const auto along = [](const std::vector<float>& tracks, std::uint64_t start, std::uint64_t span, float origin,
                        float& centre, float& size) {
    span = std::max<std::uint64_t>(span, 1);
    const std::uint64_t count = tracks.size();
    const std::uint64_t covered = start >= count ? 0 : std::min(span, count - start);
    float before = 0.0f;
    for (std::uint64_t k = 0; k < std::min(start, count); ++k) before += tracks[k];
    float total = 0.0f;
    for (std::uint64_t k = start; k < start + covered; ++k) total += tracks[k];
    centre = origin + 0.75f + before + total / 2.0f;
    size = total + stroke;
  };
  CellRect rect;
  along(grid.column_widths, col, col_span, grid.origin_x, rect.center_x, rect.width);
  along(grid.row_heights, row, row_span, grid.origin_y, rect.center_y, rect.height);
  return rect;
}

bool merge_selected_table_cells(Host& host, std::span<const std::uint64_t> element_ids) {
  if (!host.component_registry) return false;
  const core::ComponentRegistry& registry = *host.component_registry;
  core::WorldContext& world = host.world;

  std::vector<Entity> live;
  for (const std::uint64_t id : element_ids) {
    if (const auto entity = host.resolve_entity_id(id)) live.push_back(*entity);
  }
  if (live.size() < 2) return false;
  Entity table;
  {
    const auto first_membership = world.get<core::GroupMember>(live.front());
    if (!first_membership) return false;
    table = first_membership->group;
  }
  const auto meta = component(host, table, meta_key);
  if (!meta) return false;
  const std::uint64_t rows = count_or(*meta, "rows", 1);
  const std::uint64_t cols = count_or(*meta, "cols", 1);

  struct Record {
    Entity entity;
    Slot slot;
    Span span;
  };
  std::vector<Record> records;
  for (const Entity entity : live) {
    const auto slot = cell_slot(host, entity);
    if (!slot) continue;
    // A cell of another table must not be merged away into this one.
    const bool same_table = [&] {
      const auto membership = world.get<core::GroupMember>(entity);
      return membership && membership->group == table;
    }();
    if (!same_table) return false;
    records.push_back(Record{entity, *slot, cell_span(host, entity)});
  }
  if (records.empty()) return false;

  std::uint64_t r0 = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t c0 = r0;
  std::uint64_t r1 = 0;
  std::uint64_t c1 = 0;
  for (const Record& record : records) {
    r0 = std::min(r0, record.slot.row);
    c0 = std::min(c0, record.slot.col);
    r1 = std::max(r1, record.slot.row + record.span.rows - 1);
    c1 = std::max(c1, record.slot.col + record.span.cols - 1);
  }
  const std::uint64_t row_span = r1 - r0 + 1;
  const std::uint64_t col_span = c1 - c0 + 1;
  std::uint64_t area = 0;
  for (const Record& record : records) area += record.span.rows * record.span.cols;
  const auto anchor_at = std::find_if(records.begin(), records.end(),
                                      [&](const Record& record) { return record.slot.row == r0 && record.slot.col == c0; });
  if (area != row_span * col_span || anchor_at == records.end()) return false;
  const Entity anchor = anchor_at->entity;

  const std::vector<TableCellEntry> cells = collect_table_cells(host, table, rows, cols);
  const auto grid = measure_table_grid(host, rows, cols, cells);
  if (!grid) return false;
  const CellRect area_rect = table_cell_rect(*grid, c0, r0, col_span, row_span);
  const float w = area_rect.width;
  const float h = area_rect.height;

  std::vector<WorldCommand> commands;
  std::vector<Entity> removed;
  for (const Record& record : records) {
    if (record.entity == anchor) continue;
    commands.emplace_back(WorldCommand::Despawn{record.entity});
    removed.push_back(record.entity);
  }

  // The anchor as it was: the command list must undo to exactly this, so the world is put back before the
  // list is applied (the host reads each inverse off the world as it is then).
  const json before = host.entity_components_json(anchor).value_or(json::object());
  std::optional<core::text::TextBoxContent> text_before;
  if (const auto text = world.get<core::text::TextBoxContent>(anchor)) text_before = *text;

  core::Transform placed;
  if (const auto transform = world.get<core::Transform>(anchor)) placed = *transform;
  placed.position = {area_rect.center_x, area_rect.center_y};
  placed.scale = {1.0f, 1.0f};
  (void)world.insert_component(anchor, placed);
  if (auto geometry = world.get_mut<core::Geometry>(anchor); geometry && geometry->kind == core::Geometry::rect) {
    geometry->values[0] = w;
    geometry->values[1] = h;
  }
  world.changes.mark_changed<core::Geometry>(anchor);
  const core::BoundingBox box{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}};
  (void)world.insert_component(anchor, box);
  if (auto text = world.get_mut<core::text::TextBoxContent>(anchor)) {
    text->width = std::max(w - stroke, min_track);
    text->height = std::max(h - stroke, min_track);
    text->layout_dirty = true;
  }
  world.changes.mark_changed<core::text::TextBoxContent>(anchor);
  shape::sync_shape_outline_polyline(world, anchor);
  const json span_json = {{"type", cell_span_key}, {"rowSpan", row_span}, {"colSpan", col_span}};

  std::vector<std::string> changed_keys;
  if (auto shape = shape::shape_json_unless_sticker(world, anchor)) {
    changed_keys.push_back(shape->value("type", std::string("shape")));
    commands.emplace_back(WorldCommand::SetComponent{anchor, std::move(*shape)});
  }
  commands.emplace_back(WorldCommand::SetComponent{anchor, renderer::transform_component_json(placed)});
  commands.emplace_back(WorldCommand::SetComponent{anchor, core::bounding_box_to_json(box)});
  commands.emplace_back(WorldCommand::SetComponent{anchor, span_json});
  changed_keys.insert(changed_keys.end(), {"transform", "bounds", std::string(cell_span_key)});
  // A text box that travels as element data of its own is part of the edit, so that undoing brings it back.
  if (auto text = registry.serialize_component(world, anchor, core::text::TextBoxContent::registry_key)) {
    changed_keys.emplace_back(core::text::TextBoxContent::registry_key);
    commands.emplace_back(WorldCommand::SetComponent{anchor, std::move(*text)});
  }
  if (const auto members = world.get<core::GroupMembers>(table)) {
    core::GroupMembers kept;
    for (const Entity member : members->members) {
      if (std::find(removed.begin(), removed.end(), member) == removed.end()) kept.members.push_back(member);
    }
    commands.emplace_back(WorldCommand::SetComponent{table, core::group_members_to_json(kept)});
  }

  for (const std::string& key : changed_keys) {
    const auto was = before.find(key);
    if (was != before.end()) {
      (void)registry.replace_component(world, anchor, *was);
    } else {
      (void)registry.remove_component(world, anchor, key);
    }
  }
  if (text_before) (void)world.insert_component(anchor, *text_before);

  host.apply_commands(std::move(commands));

  // The label's box follows the merged area; the shape lays its text out from it.
  if (auto text = world.get_mut<core::text::TextBoxContent>(anchor)) {
    text->width = std::max(w - stroke, min_track);
    text->height = std::max(h - stroke, min_track);
    text->layout_dirty = true;
  }
  world.changes.mark_changed<core::text::TextBoxContent>(anchor);

  std::vector<Entity> still;
  for (const Entity entity : live) {
    if (world.world.contains(entity)) still.push_back(entity);
  }
  host.select_entities(still);
  return true;
}

}  // namespace quillmere::plugins::table
