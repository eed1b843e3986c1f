/*
 * Turns the selected entities into the JSON payload of a "selection" event and provides the
 * helpers for rectangles, ids, type names and owners. selection_info builds one item per entity
 * through selection_item, which reads world components and asks the plugins for bounds and tags.
 * Values that don't exist are written as null, so the members of an item are the same for each
 * entity. The object builders add their members in alphabetical order, which suits the hinted
 * insertion in put.
 */
#include "quillmere/renderer/host/selection_info.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_link.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/ui_event.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/renderer/runtime/camera.hpp"

namespace quillmere::renderer {

namespace {

using nlohmann::json;

// Members go in in key order at the end of the object's map, which then searches for none of them; a
// member out of order still lands in its place.
void put(json::object_t& object, std::string_view key, json value) {
  // Unlike operator[], this leaves a key that is already present with its old value, so each key
  // should be put once.
  object.emplace_hint(object.end(), std::string(key), std::move(value));
}

json point_json(float x, float y) {
  json point(json::value_t::object);
  auto& members = point.get_ref<json::object_t&>();
  put(members, "x", core::f32_to_json(x));
  put(members, "y", core::f32_to_json(y));
  return point;
}

json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

json text_list(std::vector<std::string> texts) {
  // Starts as a typed array so that an empty input gives [] and not null.
  json list(json::value_t::array);
  auto& items = list.get_ref<json::array_t&>();
  items.reserve(texts.size());
  for (std::string& text : texts) items.emplace_back(std::move(text));
  return list;
}

// Bounds and rotation come from the same oriented result, so they are null together. The rectangle
// is the unrotated one and has to be read with the angle.
json selection_item(const core::WorldContext& world, const core::PluginRegistry& plugins, core::Entity entity) {
  json item(json::value_t::object);
  auto& members = item.get_ref<json::object_t&>();
  const auto oriented = core::behavior_oriented_bounds(plugins.behaviors, world, entity);
  put(members, "bounds", oriented ? rect_json(oriented->rect) : json(nullptr));
  put(members, "capabilities", text_list(plugins.entity_tags(world, entity)));
  put(members, "entity_type", optional_text(entity_type_name(world, plugins, entity)));
  // A group with no members gives an empty list, while an entity that is no group gives null, so a
  // reader can tell the two apart.
  if (const auto group = world.get<core::GroupMembers>(entity)) {
    json list(json::value_t::array);
    auto& entries = list.get_ref<json::array_t&>();
    entries.reserve(group->members.size());
    for (const core::Entity member : group->members) {
      json object(json::value_t::object);
      auto& fields = object.get_ref<json::object_t&>();
      put(fields, "entity_type", optional_text(entity_type_name(world, plugins, member)));
      const std::uint64_t id = world.wire_id(member);
      put(fields, "id", id);
      put(fields, "id_str", std::to_string(id));
      const auto link = world.get<core::EntityLink>(member);
      put(fields, "link_url", link ? json(link->url) : json(nullptr));
      entries.push_back(std::move(object));
    }
    put(members, "group_members", std::move(list));
  } else {
    put(members, "group_members", nullptr);
  }
  const std::uint64_t id = world.wire_id(entity);
  put(members, "id", id);
  put(members, "id_str", std::to_string(id));
  put(members, "locked", world.world.has<core::Locked>(entity));
  put(members, "rotation", oriented ? core::f32_to_json(oriented->angle) : json(nullptr));
  return item;
}

}  // namespace

// Writes the id twice because readers that hold JSON numbers as doubles lose precision above 2^53:
// 9007199254740993 would become 9007199254740992, while the string keeps each digit. Existing
// members are overwritten. The object may be null, which becomes an object, but another JSON type
// makes operator[] throw.
void put_wire_id(json& object, const core::WorldContext& world, core::Entity entity) {
  const std::uint64_t id = world.wire_id(entity);
  object["id"] = id;
  object["id_str"] = std::to_string(id);
}

json rect_json(const core::Rect& rect) {
  json out(json::value_t::object);
  auto& members = out.get_ref<json::object_t&>();
  put(members, "max", point_json(rect.max_x, rect.max_y));
  put(members, "min", point_json(rect.min_x, rect.min_y));
  return out;
}

// Maps two opposite corners and sorts them again, so that min stays below max even if the mapping
// flips an axis. Two corners are enough only while the mapping does not rotate.
json screen_rect_json(const Camera& camera, const core::Rect& rect) {
  const Point2 a = camera.world_to_screen(rect.min_x, rect.min_y);
  const Point2 b = camera.world_to_screen(rect.max_x, rect.max_y);
  return rect_json(core::Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
}

// Turns the four corners around the rectangle's centre, with the angle in radians, and takes their
// extremes. A rectangle from (0, 0) to (4, 2) turned by a quarter has centre (2, 1) and half sizes
// 2 and 1, which gives (1, -1) to (3, 3).
core::Rect rotated_rect_aabb(const core::Rect& rect, float angle) {
  // Tiny angles return the input unchanged, which avoids rounding drift for rectangles that are as
  // good as upright.
  if (std::abs(angle) < 1e-4f) return rect;
  const float cx = (rect.min_x + rect.max_x) * 0.5f;
  const float cy = (rect.min_y + rect.max_y) * 0.5f;
  const float hw = (rect.max_x - rect.min_x) * 0.5f;
  const float hh = (rect.max_y - rect.min_y) * 0.5f;
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  constexpr float big = std::numeric_limits<float>::max();
  // Starts inside out, so the first corner replaces all four limits.
  core::Rect box{big, big, -big, -big};
  for (const auto& [x, y] : {std::pair{-hw, -hh}, std::pair{hw, -hh}, std::pair{hw, hh}, std::pair{-hw, hh}}) {
    const float px = c * x - s * y + cx;
    const float py = s * x + c * y + cy;
    box = core::Rect{std::min(box.min_x, px), std::min(box.min_y, py), std::max(box.max_x, px),
                     std::max(box.max_y, py)};
  }
  return box;
}

// A stored EntityType wins over the kind of the plugin that claims the entity; with neither, there
// is no name and selection_item writes null.
std::optional<std::string> entity_type_name(const core::WorldContext& world, const core::PluginRegistry& plugins,
                                            core::Entity entity) {
  if (const auto type = world.get<core::EntityType>(entity)) return type->name;
  if (const core::ElementPlugin* plugin = plugins.plugin_for_entity(world, entity)) {
    return std::string(plugin->kind());
  }
  return std::nullopt;
}

// The Parent component is decisive when present. Otherwise the factories are asked in registry
// order and the first one that names a container wins, so that order matters if several could
// answer.
std::optional<core::Entity> owner_entity(const core::WorldContext& world, const core::ComponentRegistry& registry,
                                         core::Entity entity) {
  if (const auto parent = world.get<core::Parent>(entity)) return parent->entity;
  for (const auto& factory : registry.factories()) {
    if (const auto owner = factory->container_of(world, entity)) return owner;
  }
  return std::nullopt;
}

// Entries that are not objects or lack a string "type" are skipped. If two share a type, the later
// one replaces the earlier, so [A1, B, A2] gives A2 and B. Each value is a full copy that still
// holds its own "type".
json components_by_type(std::span<const json> components) {
  json map = json::object();
  for (const json& component : components) {
    if (!component.is_object()) continue;
    const auto type = component.find("type");
    if (type == component.end() || !type->is_string()) continue;
    map[type->get<std::string>()] = component;
  }
  return map;
}

// The overall bounds are taken as passed and not derived from the entities, so the caller has to
// keep the two in step. Items follow the order of the span, duplicates included, and an empty span
// still yields an event, with an empty "selection" array.
core::UiEvent selection_info(const core::WorldContext& world, const core::PluginRegistry& plugins,
                             std::span<const core::Entity> entities, const std::optional<core::Rect>& bounds,
                             std::string_view reason) {
  json items(json::value_t::array);
  auto& list = items.get_ref<json::array_t&>();
  list.reserve(entities.size());
  for (const core::Entity entity : entities) list.push_back(selection_item(world, plugins, entity));
  json payload(json::value_t::object);
  auto& members = payload.get_ref<json::object_t&>();
  put(members, "overall_bounds", bounds ? rect_json(*bounds) : json(nullptr));
  put(members, "reason", reason);
  put(members, "selection", std::move(items));
  return core::UiEvent{"selection", std::move(payload)};
}

}  // namespace quillmere::renderer
