#include "quillmere/renderer/host/selection_info.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_link.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/ui_event.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/renderer/runtime/camera.hpp"

namespace quillmere::renderer {

namespace {

using nlohmann::json;

json number(float value) { return std::isfinite(value) ? json(static_cast<double>(value)) : json(nullptr); }

json point_json(float x, float y) { return json{{"x", number(x)}, {"y", number(y)}}; }

json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

json selection_item(const core::WorldContext& world, const core::PluginRegistry& plugins, core::Entity entity) {
  json item = json::object();
  put_wire_id(item, world, entity);
  if (const auto oriented = core::behavior_oriented_bounds(plugins.behaviors, world, entity)) {
    item["bounds"] = rect_json(oriented->rect);
    item["rotation"] = number(oriented->angle);
  } else {
    item["bounds"] = nullptr;
    item["rotation"] = nullptr;
  }
  item["locked"] = world.world.has<core::Locked>(entity);
  item["capabilities"] = plugins.entity_tags(world, entity);
  item["entity_type"] = optional_text(entity_type_name(world, plugins, entity));
  if (const auto members = world.get<core::GroupMembers>(entity)) {
    json list = json::array();
    for (const core::Entity member : members->members) {
      json object = json::object();
      put_wire_id(object, world, member);
      object["entity_type"] = optional_text(entity_type_name(world, plugins, member));
      const auto link = world.get<core::EntityLink>(member);
      object["link_url"] = link ? json(link->url) : json(nullptr);
      list.push_back(std::move(object));
    }
    item["group_members"] = std::move(list);
  } else {
    item["group_members"] = nullptr;
  }
  return item;
}

}  // namespace

void put_wire_id(json& object, const core::WorldContext& world, core::Entity entity) {
  const std::uint64_t id = world.wire_id(entity);
  object["id"] = id;
  object["id_str"] = std::to_string(id);
}

json rect_json(const core::Rect& rect) {
  return json{{"min", point_json(rect.min_x, rect.min_y)}, {"max", point_json(rect.max_x, rect.max_y)}};
}

json screen_rect_json(const Camera& camera, const core::Rect& rect) {
  const Point2 a = camera.world_to_screen(rect.min_x, rect.min_y);
  const Point2 b = camera.world_to_screen(rect.max_x, rect.max_y);
  return rect_json(core::Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
}

core::Rect rotated_rect_aabb(const core::Rect& rect, float angle) {
  if (std::abs(angle) < 1e-4f) return rect;
  const float cx = (rect.min_x + rect.max_x) * 0.5f;
  const float cy = (rect.min_y + rect.max_y) * 0.5f;
  const float hw = (rect.max_x - rect.min_x) * 0.5f;
  const float hh = (rect.max_y - rect.min_y) * 0.5f;
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  constexpr float big = std::numeric_limits<float>::max();
  core::Rect box{big, big, -big, -big};
  for (const auto& [x, y] : {std::pair{-hw, -hh}, std::pair{hw, -hh}, std::pair{hw, hh}, std::pair{-hw, hh}}) {
    const float px = c * x - s * y + cx;
    const float py = s * x + c * y + cy;
    box = core::Rect{std::min(box.min_x, px), std::min(box.min_y, py), std::max(box.max_x, px),
                     std::max(box.max_y, py)};
  }
  return box;
}

std::optional<std::string> entity_type_name(const core::WorldContext& world, const core::PluginRegistry& plugins,
                                            core::Entity entity) {
  if (const auto type = world.get<core::EntityType>(entity)) return type->name;
  if (const core::ElementPlugin* plugin = plugins.plugin_for_entity(world, entity)) {
    return std::string(plugin->kind());
  }
  return std::nullopt;
}

std::optional<core::Entity> owner_entity(const core::WorldContext& world, const core::ComponentRegistry& registry,
                                         core::Entity entity) {
  if (const auto parent = world.get<core::Parent>(entity)) return parent->entity;
  for (const auto& factory : registry.factories()) {
    if (const auto owner = factory->container_of(world, entity)) return owner;
  }
  return std::nullopt;
}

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

core::UiEvent selection_info(const core::WorldContext& world, const core::PluginRegistry& plugins,
                             std::span<const core::Entity> entities, const std::optional<core::Rect>& bounds,
                             std::string_view reason) {
  json items = json::array();
  for (const core::Entity entity : entities) items.push_back(selection_item(world, plugins, entity));
  json payload{{"reason", reason},
               {"selection", std::move(items)},
               {"overall_bounds", bounds ? rect_json(*bounds) : json(nullptr)}};
  return core::UiEvent{"selection", std::move(payload)};
}

}  // namespace quillmere::renderer
