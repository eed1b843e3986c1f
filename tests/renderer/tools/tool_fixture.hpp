/*
 * Builds a small world in which tool functions can be called directly, without a dispatcher.
 * ToolFixture registers behaviours that are matched by element type or by the presence of a
 * BoundingBox, and puts the kind traits of its plug-ins into the world as a resource. Tests create
 * entities through its helpers, set the input, then ask for a context and pass it to the tool.
 * World, input and interaction state live in the fixture, so what one call changes is there for
 * the next, and the fixture must outlive its contexts.
 */
#pragma once

// A world, behaviours, plug-ins and an interaction state wired into a ToolCallContext, for tests that call
// the select and laser tools directly.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "renderer/kind_rules_double.hpp"

namespace quillmere::renderer::test {

// A box: every default of the behaviour interface.
class BoxBehavior final : public core::ElementBehavior {
 public:
  // The style is handed back unchanged by handle_mode, so one class serves both ordinary boxes and
  // the "nohandles" type, which is registered with 3.
  explicit BoxBehavior(std::uint8_t style = 0) : style_(style) {}
  std::uint8_t handle_mode(const core::WorldContext&, core::Entity) const override { return style_; }

 private:
  std::uint8_t style_;
};

// A connector: a line, outside the frame of a mixed selection, listing both geometry components.
class ConnectorBehavior final : public core::ElementBehavior {
 public:
  bool is_line_like(const core::WorldContext&, core::Entity) const override { return true; }
  std::optional<bool> joins_selection_bounds(const core::WorldContext&, core::Entity) const override { return false; }
  std::vector<std::string> snapshot_component_types() const override {
    return {"line.element.geometry", "transform", "line.element.polyline"};
  }
};

// An entity without an EntityType matches no name, so plain boxes fall through to the rule on
// BoundingBox.
inline bool has_type(const core::WorldContext& world, core::Entity entity, std::string_view name) {
  const auto type = world.get<core::EntityType>(entity);
  return type && type->name == name;
}

// The "reason" of every "selection" event a tool answered with, in order.
inline std::vector<std::string> selection_reasons(const core::ToolResponse& response) {
  std::vector<std::string> out;
  for (const core::UiEvent& event : response.events) {
    // Events without a payload are skipped, while a payload that lacks a reason still adds an
    // empty string.
    if (event.name == "selection" && event.payload) out.push_back(event.payload->value("reason", std::string{}));
  }
  return out;
}

struct ToolFixture {
  ToolFixture() {
    behaviors.push_back([](const core::WorldContext& w, core::Entity e) { return has_type(w, e, "line"); },
                        std::make_shared<ConnectorBehavior>());
    behaviors.push_back([](const core::WorldContext& w, core::Entity e) { return has_type(w, e, "nohandles"); },
                        std::make_shared<BoxBehavior>(3));
    // The general rule comes after the typed ones because a "line" or "nohandles" element with a
    // BoundingBox satisfies it as well. The type "bare" is shut out, so such an element matches
    // none of the rules given here.
    behaviors.push_back(
        [](const core::WorldContext& w, core::Entity e) {
          return static_cast<bool>(w.get<core::BoundingBox>(e)) && !has_type(w, e, "bare");
        },
        std::make_shared<BoxBehavior>());
    // The double goes in before kind_traits is read on the next line, so that the resource covers
    // it.
    plugins.insert(test_kinds::make_kind_rules_double());
    world.insert_resource(plugins.kind_traits());
  }

  // The place is held by the Transform and the size by a BoundingBox that starts at zero: box(100,
  // 50, 40, 20) covers x from 100 to 140 and y from 50 to 70 when not rotated. No EntityType is
  // added.
  core::Entity box(float x, float y, float w, float h, float rotation = 0.0f) {
    const core::Entity e = world.spawn();
    (void)world.insert_component(e, core::Transform{{x, y}, {1.0f, 1.0f}, rotation, 0.0f});
    (void)world.insert_component(e, core::BoundingBox{{0.0f, 0.0f}, {w, h}});
    return e;
  }
  core::Entity typed_box(std::string type, float x, float y, float w, float h, float rotation = 0.0f) {
    const core::Entity e = box(x, y, w, h, rotation);
    (void)world.insert_component(e, core::EntityType{std::move(type)});
    return e;
  }

  // A group of the given members, each naming it.
  core::Entity group_of(std::vector<core::Entity> members) {
    // The group gets neither Transform nor BoundingBox. A test that needs a group with its own
    // size must add them.
    const core::Entity group = world.spawn();
    (void)world.insert_component(group, core::Group{});
    // This loop must run before the list is moved into GroupMembers below, since the vector is not
    // to be read after that.
    for (const core::Entity member : members) (void)world.insert_component(member, core::GroupMember{group});
    (void)world.insert_component(group, core::GroupMembers{std::move(members)});
    return group;
  }

  core::ToolCallContext context() {
    return core::ToolCallContext{world, input, behaviors, interaction, &components, &plugins};
  }

  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
  core::ComponentRegistry components = core::ComponentRegistry::with_core_factories();
  core::ElementPluginMap plugins;
};

}  // namespace quillmere::renderer::test
