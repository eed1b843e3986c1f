/*
 * Converts the bindings at a connector's two ends between LineBinding components and JSON. Writing
 * produces one object per bound end; reading parses both ends completely and only then inserts the
 * component, so a malformed end leaves the world untouched. Anchors do not map one to one: a fixed
 * point is written under the name "fixedSide" with a "local" pair beside it, and the reader
 * recognises it by that pair.
 */
#include "quillmere/plugins/line_element/model/binding_codec.hpp"

#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::plugins::line_element {

namespace {

using core::Vec2;
using nlohmann::json;

// Indexed by the number of a BindingSide when writing and cast back from the index when reading,
// so the order must follow the enumeration.
constexpr std::array<std::string_view, 4> side_names{"top", "right", "bottom", "left"};
constexpr float default_side_t = 0.5f;

// A side cannot fail the read: an absent, non-string or unknown name gives Top. Case counts, so
// "Left" gives Top while "left" gives Left.
BindingSide read_side(const json* value) {
  if (value == nullptr || !value->is_string()) return BindingSide::Top;
  const auto& name = value->get_ref<const std::string&>();
  for (std::size_t i = 0; i < side_names.size(); ++i) {
    if (name == side_names[i]) return static_cast<BindingSide>(i);
  }
  return BindingSide::Top;
}

std::string_view side_name(BindingSide side) {
  const auto index = static_cast<std::size_t>(side);
  return index < side_names.size() ? side_names[index] : side_names[0];
}

// "local": an array whose first two elements are numbers.
std::optional<Vec2> read_local_point(const json* value) {
  // The size is tested before indexing, because operator[] past the end of a const JSON array is
  // undefined. One unusable coordinate discards the pair; elements after the second are ignored.
  if (value == nullptr || !value->is_array() || value->size() < 2) return std::nullopt;
  const auto x = core::finite_f32_from_json((*value)[0]);
  const auto y = core::finite_f32_from_json((*value)[1]);
  if (!x || !y) return std::nullopt;
  return Vec2{*x, *y};
}

// An end bound to a point of the target's own frame.
BindingEndpoint fixed_point(Vec2 local) {
  // The point reuses the side anchor's storage: local (12, 30) gives t = 12 and local_y = 30. Look
  // at the anchor before taking t for a position along a side.
  BindingEndpoint endpoint;
  endpoint.anchor = BindingAnchor::FixedPoint;
  endpoint.t = local.x;
  endpoint.local_y = local.y;
  return endpoint;
}

// An absent key is a success holding no endpoint; a present value must read as an endpoint, or its
// error is passed on.
std::expected<std::optional<BindingEndpoint>, std::string> read_optional_end(const json& binding,
                                                                             std::string_view key) {
  const json* value = core::json_member(binding, key);
  if (value == nullptr) return std::optional<BindingEndpoint>{};
  auto endpoint = read_binding_endpoint(*value);
  if (!endpoint) return std::unexpected(std::move(endpoint.error()));
  return std::optional<BindingEndpoint>{*endpoint};
}

}  // namespace

json write_binding_endpoint(const BindingEndpoint& endpoint) {
  json object = json::object();
  object["target"] = endpoint.target.to_bits();
  object["anchor"] = endpoint.anchor == BindingAnchor::AutoCenter ? "autoCenter" : "fixedSide";
  object["side"] = side_name(endpoint.side);
  if (endpoint.anchor == BindingAnchor::FixedSide) {
    object["t"] = core::f32_to_json(endpoint.t);
  } else if (endpoint.anchor == BindingAnchor::FixedPoint) {
    // The endpoint's own t is an x coordinate here, so 0.5 stands in for it and the point goes to
    // "local": (12, 30) is written as t 0.5 and local [12, 30].
    object["t"] = core::f32_to_json(default_side_t);
    object["local"] = core::f32_pair_to_json({endpoint.t, endpoint.local_y});
  }
  return object;
}

// An entity without a binding gives nullopt, whereas a binding with neither end set gives an
// object holding only "type".
std::optional<json> write_line_binding(const core::WorldContext& world, core::Entity entity) {
  const auto binding = world.get<LineBinding>(entity);
  if (!binding) return std::nullopt;
  json object = {{"type", LineBinding::registry_key}};
  if (binding->start) object["start"] = write_binding_endpoint(*binding->start);
  if (binding->end) object["end"] = write_binding_endpoint(*binding->end);
  return object;
}

// Only the target can fail the read. A missing or unusable anchor, side, "t" or "local" falls back
// to a default.
std::expected<BindingEndpoint, std::string> read_binding_endpoint(const json& endpoint) {
  const json* target_value = core::json_member(endpoint, "target");
  const auto bits = target_value ? core::json_non_negative_integer(*target_value) : std::nullopt;
  if (!bits) return std::unexpected(std::string("Missing target"));
  const auto target = core::Entity::from_bits(*bits);
  if (!target) return std::unexpected(std::string("Invalid target"));

  const json* anchor_value = core::json_member(endpoint, "anchor");
  const std::string_view anchor =
      anchor_value && anchor_value->is_string() ? std::string_view(anchor_value->get_ref<const std::string&>())
                                                : std::string_view("fixedSide");
  const json* t_value = core::json_member(endpoint, "t");
  const float t = (t_value ? core::finite_f32_from_json(*t_value) : std::nullopt).value_or(default_side_t);
  const auto local = read_local_point(core::json_member(endpoint, "local"));

  BindingEndpoint result;
  // "autoCenter" wins even when a "local" pair is present. An unknown anchor name is handled like
  // "fixedSide": a point if there is a pair, otherwise a side.
  if (anchor == "autoCenter") {
    result.anchor = BindingAnchor::AutoCenter;
  } else if (anchor == "fixedPoint") {
    result = fixed_point(local.value_or(Vec2{}));
  } else if (local) {
    // What the writer makes of a fixed point: "fixedSide" with the point beside it.
    result = fixed_point(*local);
  } else {
    result.anchor = BindingAnchor::FixedSide;
    result.t = t;
  }
  // Side and target are set after the branches because fixed_point replaces the whole result and
  // would wipe them.
  result.side = read_side(core::json_member(endpoint, "side"));
  result.target = *target;
  return result;
}

std::expected<LineBinding, std::string> parse_line_binding(const json& binding) {
  auto start = read_optional_end(binding, "start");
  if (!start) return std::unexpected(std::move(start.error()));
  auto end = read_optional_end(binding, "end");
  if (!end) return std::unexpected(std::move(end.error()));
  return LineBinding{*start, *end};
}

std::expected<void, std::string> read_line_binding(core::WorldContext& world, core::Entity entity,
                                                   const json& binding) {
  auto parsed = parse_line_binding(binding);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto inserted = world.insert_component(entity, std::move(*parsed));
  if (!inserted) return std::unexpected(fmt::format("Failed to insert line binding: {}", inserted.error()));
  return {};
}

// Removing a binding that is not there is a success too, and the removal's own result is
// discarded.
std::expected<void, std::string> remove_line_binding(core::WorldContext& world, core::Entity entity) {
  if (world.world.has<LineBinding>(entity)) (void)world.remove_component<LineBinding>(entity);
  return {};
}

}  // namespace quillmere::plugins::line_element
