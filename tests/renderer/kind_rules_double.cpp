// Stand-ins for the hooks the connector, frame, table and sticky-note stack kinds answer, for the host and
// tool tests whose boards hold double components of those kinds instead of the kinds' own plug-ins.

#include "kind_rules_double.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/clipboard/paste_helpers.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/plugins/kind_traits.hpp"
#include "quillmere/plugins/table/commands.hpp"

namespace quillmere::renderer::test_kinds {

namespace table = quillmere::plugins::table;

namespace {

using core::Entity;
using nlohmann::json;

constexpr std::string_view line_kind = "line";
constexpr std::string_view frame_kind = "frame";
constexpr std::string_view table_kind = "table";
constexpr std::string_view binding_key = "line.binding";
constexpr std::string_view label_key = "line.label";

bool is_kind(const core::WorldContext& world, Entity entity, std::string_view kind) {
  const auto type = world.get<core::EntityType>(entity);
  return type && type->name == kind;
}

// The target id of one end of a serialised connector binding.
std::optional<std::uint64_t> bound_target(const json& binding, std::string_view end) {
  const json* found = core::json_fields::object_member(binding, end);
  return found == nullptr ? std::nullopt : core::json_fields::optional_stored_unsigned(*found, "target");
}

// A frame's plain contents (its followers that are neither children nor frames nor connectors, as the
// world lists them), then the connectors among its followers whose two ends are bound to those contents.
std::vector<Entity> frame_contents(const core::WorldContext& world, const core::ComponentRegistry& components,
                                   Entity frame) {
  std::vector<Entity> plain;
  std::vector<Entity> connectors;
  for (const Entity candidate : core::filtered_query<core::Follower>(world, frame, &core::Follower::leader)) {
    if (candidate == frame || world.world.has<core::Parent>(candidate) || is_kind(world, candidate, frame_kind)) continue;
    (is_kind(world, candidate, line_kind) ? connectors : plain).push_back(candidate);
  }
  std::unordered_set<std::uint64_t> plain_ids;
  for (const Entity entity : plain) plain_ids.insert(entity.to_bits());
  std::vector<Entity> contents = plain;
  for (const Entity connector : connectors) {
    const auto binding = components.serialize_component(world, connector, binding_key);
    if (!binding || !binding->is_object()) continue;
    const auto start = bound_target(*binding, "start");
    const auto end = bound_target(*binding, "end");
    if (start && end && plain_ids.contains(*start) && plain_ids.contains(*end)) contents.push_back(connector);
  }
  return contents;
}

class KindRulesDouble final : public core::ElementPlugin {
 public:
  std::string_view kind() const override { return "kind-rules-double"; }

  void describe_kinds(core::KindTraits& traits) const override {
    traits.transform_in_json.emplace_back(line_kind);
    table::describe_table_kinds(traits);
    traits.commit_edits_while_selected.emplace_back("sticker-stack");
  }

  std::optional<std::vector<Entity>> copied_contents(const core::WorldContext& world,
                                                     const core::ComponentRegistry& components,
                                                     Entity entity) const override {
    if (!is_kind(world, entity, frame_kind)) return std::nullopt;
    return frame_contents(world, components, entity);
  }

  // A connector's label brings its text element.
  std::vector<Entity> copied_along(const core::WorldContext& world, const core::ComponentRegistry& components,
                                   Entity entity) const override {
    if (!is_kind(world, entity, line_kind)) return {};
    const auto label = components.serialize_component(world, entity, label_key);
    if (!label) return {};
    const auto text = core::json_fields::optional_stored_unsigned(*label, "textEntity");
    if (!text) return {};
    const auto text_entity = Entity::from_bits(*text);
    if (!text_entity) return {};
    return {*text_entity};
  }

  // A table's cell or border: the table and every member it lists, since a border drag resizes
  // neighbouring cells.
  std::vector<Entity> handle_edit_entities(const core::WorldContext& world, Entity entity) const override {
    const auto member = world.get<core::GroupMember>(entity);
    if (!member || !is_kind(world, member->group, table_kind)) return {};
    std::vector<Entity> entities{member->group};
    if (const auto members = world.get<core::GroupMembers>(member->group)) {
      for (const Entity listed : members->members) {
        if (world.get<core::GroupMember>(listed)) entities.push_back(listed);
      }
    }
    return entities;
  }
};

constexpr std::array<std::string_view, 2> binding_refs = {"start.target", "end.target"};
constexpr std::array<std::string_view, 1> label_refs = {"textEntity"};

constexpr std::array<ComponentRule, 10> component_rules = {{
    {binding_key, binding_refs, false, false, true},
    {label_key, label_refs, true, false, true},
    {"line.element.geometry", {}, false, false, true},
    {"line.element.polyline", {}, false, false, true},
    {"freedraw.stroke", {}, false, false, true},
    {"pen_stroke", {}, false, false, true},
    {"svg.icon", {}, false, false, true},
    // A sticky note of a stack and a frame's title are recorded as edits of their container.
    {"sticker-stack", {}, false, true, false},
    {frame_kind, {}, false, true, false},
    // The board's background, which the engine adds itself.
    {"grid", {}, false, false, false, true},
}};

}  // namespace

std::unique_ptr<core::ElementPlugin> make_kind_rules_double() { return std::make_unique<KindRulesDouble>(); }

const ComponentRule* component_rule(std::string_view key) {
  const auto found = std::ranges::find(component_rules, key, &ComponentRule::key);
  return found == component_rules.end() ? nullptr : &*found;
}

}  // namespace quillmere::renderer::test_kinds
