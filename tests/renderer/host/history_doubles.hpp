#pragma once

// Element doubles for the host's editing paths: components kept as plain JSON under their registry keys,
// a "note" plug-in that applies property changes and resizes and edits its text, and a container factory
// that turns a child's edit into an edit of its own component.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"
#include "renderer/kind_rules_double.hpp"

namespace quillmere::renderer::history_test {

using nlohmann::json;

// Every double component of an entity, by registry key.
struct JsonComponents {
  std::map<std::string, json> by_key;
};

inline const json* stored(const core::WorldContext& world, core::Entity entity, const std::string& key) {
  const auto components = world.get<JsonComponents>(entity);
  if (!components) return nullptr;
  const auto found = components->by_key.find(key);
  return found == components->by_key.end() ? nullptr : &found->second;
}

// Keeps any object with its "type" as it is; a "zIndex" number becomes the entity's stacking value. A key
// of a kind not built yet answers the hooks as that kind's factory will.
class JsonFactory : public core::ComponentFactory {
 public:
  JsonFactory(std::string key, std::vector<std::string_view> refs = {})
      : key_(std::move(key)), refs_(std::move(refs)), rule_(test_kinds::component_rule(key_)) {
    if (refs_.empty() && rule_ != nullptr) refs_.assign(rule_->entity_ref_fields.begin(), rule_->entity_ref_fields.end());
  }
  bool drops_with_unresolved_reference() const override { return rule_ != nullptr && rule_->drops_with_unresolved_reference; }
  bool records_contents_edits() const override { return rule_ != nullptr && rule_->records_contents_edits; }
  bool synced_whole() const override { return rule_ != nullptr && rule_->synced_whole; }
  bool spawn_outside_history() const override { return rule_ != nullptr && rule_->spawn_outside_history; }

  std::string_view name() const override { return key_; }
  core::ComponentResult create(core::WorldContext& world, core::Entity entity, const json& component) const override {
    if (!world.world.contains(entity)) return std::unexpected(core::ComponentError::parse_error("no entity"));
    JsonComponents components;
    if (const auto existing = world.get<JsonComponents>(entity)) components = *existing;
    components.by_key[key_] = component;
    (void)world.insert_component(entity, std::move(components));
    if (const auto z = component.find("zIndex"); z != component.end() && z->is_number_integer()) {
      (void)world.insert_component(entity, core::ZIndex{z->get<std::int32_t>(), core::ZIndex::normal_layer});
    }
    return {};
  }
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override {
    if (auto components = world.get_mut<JsonComponents>(entity)) components->by_key.erase(key_);
    return {};
  }
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity, const json& component) const override {
    return create(world, entity, component);
  }
  std::optional<json> serialize(const core::WorldContext& world, core::Entity entity) const override {
    const json* value = stored(world, entity, key_);
    return value ? std::optional<json>(*value) : std::nullopt;
  }
  std::optional<json> snapshot(const core::WorldContext& world, core::Entity entity) const override {
    return serialize(world, entity);
  }
  std::span<const std::string_view> entity_ref_fields() const override { return refs_; }

 private:
  std::string key_;
  std::vector<std::string_view> refs_;
  const test_kinds::ComponentRule* rule_;
};

// Fails every creation, as a codec does with a component it cannot read.
class BrokenFactory final : public core::ComponentFactory {
 public:
  std::string_view name() const override { return "broken"; }
  core::ComponentResult create(core::WorldContext&, core::Entity, const json&) const override {
    return std::unexpected(core::ComponentError::parse_error("unreadable broken"));
  }
  core::ComponentResult remove(core::WorldContext&, core::Entity) const override { return {}; }
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity, const json& component) const override {
    return create(world, entity, component);
  }
};

// A frame whose title is its child's note text: an edit of the child is recorded as a title change.
class FrameFactory final : public JsonFactory {
 public:
  FrameFactory() : JsonFactory("frame") {}
  std::optional<json> redirect_child_change(const core::WorldContext& world, core::Entity container,
                                            core::Entity child) const override {
    const json* frame = stored(world, container, "frame");
    const json* note = stored(world, child, "note");
    if (frame == nullptr || note == nullptr) return std::nullopt;
    json changed = *frame;
    changed["title"] = note->value("text", "");
    return changed;
  }
};

// Notes resize their BoundingBox, and take typed text at the end of their "text".
class NoteBehavior final : public core::ElementBehavior {
 public:
  void set_size(float width, float height, bool, core::WorldContext& world, core::Entity entity) const override {
    (void)world.insert_component(entity, core::BoundingBox{{0.0f, 0.0f}, {width, height}});
    if (const json* note = stored(world, entity, "note")) {
      json changed = *note;
      changed["width"] = width;
      if (auto components = world.get_mut<JsonComponents>(entity)) components->by_key["note"] = changed;
    }
  }
  bool replace_selection(core::WorldContext& world, core::Entity entity, std::string_view text) const override {
    auto components = world.get_mut<JsonComponents>(entity);
    if (!components || text.empty() || !components->by_key.contains("note")) return false;
    json& note = components->by_key["note"];
    note["text"] = note.value("text", "") + std::string(text);
    return true;
  }
};

// The "note" kind: a property {"format": "color", "value": v} sets each note's "color"; with "label" set,
// it also leaves a label's spawn and despawn in PendingHistoryCommands, as connector labels do.
class NotePlugin final : public core::ElementPlugin {
 public:
  std::string_view kind() const override { return "note"; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override {
    return stored(world, entity, "note") != nullptr;
  }
  void register_components(core::ComponentRegistry& components) const override {
    for (const char* key : {"note", "grid", "sticker-stack", "pdf"}) components.register_factory(std::make_unique<JsonFactory>(key));
    components.register_factory(std::make_unique<FrameFactory>());
    components.register_factory(std::make_unique<JsonFactory>("line.binding"));
    components.register_factory(std::make_unique<JsonFactory>("line.label"));
    components.register_factory(std::make_unique<JsonFactory>("ref", std::vector<std::string_view>{"targets", "nested.one"}));
    components.register_factory(std::make_unique<BrokenFactory>());
  }
  void register_behaviors(core::ElementBehaviors& behaviors) const override {
    behaviors.push_front([](const core::WorldContext& world, core::Entity entity) { return stored(world, entity, "note") != nullptr; },
                         std::make_shared<NoteBehavior>());
  }
  void apply_property(core::WorldContext& world, std::span<const core::Entity> entities, const json& property) const override {
    for (const core::Entity entity : entities) {
      {
        auto components = world.get_mut<JsonComponents>(entity);
        if (!components || !components->by_key.contains("note")) continue;
        components->by_key["note"]["color"] = property.value("value", json());
      }
      // A sticky note's colour is also its stack's.
      if (const auto parent = world.get<core::Parent>(entity)) {
        if (auto stack = world.get_mut<JsonComponents>(parent->entity); stack && stack->by_key.contains("sticker-stack")) {
          stack->by_key["sticker-stack"]["color"] = property.value("value", json());
        }
      }
      if (property.value("label", false)) {
        if (!world.has_resource<core::PendingHistoryCommands>()) world.insert_resource(core::PendingHistoryCommands{});
        auto& pending = *world.resource_mut<core::PendingHistoryCommands>();
        const core::Entity label = core::Entity{999, 1};
        pending.by_entity[entity] = {{core::WorldCommand::Spawn{label, {json{{"type", "note"}, {"text", "label"}}}}},
                                     {core::WorldCommand::Despawn{label}}};
      }
    }
  }
};

// A document kind whose property changes (page turns) apply on a read-only board: it changes notes as the
// note plug-in does, and owns nothing.
class PageTurnPlugin final : public core::ElementPlugin {
 public:
  std::string_view kind() const override { return "pdf"; }
  bool owns(const core::WorldContext&, core::Entity) const override { return false; }
  bool editable_when_read_only() const override { return true; }
  void apply_property(core::WorldContext& world, std::span<const core::Entity> entities, const json& property) const override {
    NotePlugin{}.apply_property(world, entities, property);
  }
};

}  // namespace quillmere::renderer::history_test
