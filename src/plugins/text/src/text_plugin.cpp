/*
 * Connects text boxes to the board's plug-in interface: it recognises them, describes them as
 * JSON, registers their factory and behaviour, and applies property edits. An edit changes the
 * content, marks it as changed and, if a font store is published, lays the box out straight away
 * under an exclusive borrow. Reading properties takes a shared borrow of the same store and also
 * works without one.
 */
#include "quillmere/plugins/text/text_plugin.hpp"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/disable_shape_text.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/model/text_content_factory.hpp"
#include "quillmere/plugins/text/editing/text_box_editing.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/panel/apply_text_property.hpp"
#include "quillmere/plugins/text/panel/text_box_properties.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"

namespace quillmere::plugins::text {

namespace ct = core::text;
using nlohmann::json;

std::optional<core::KindReading> TextPlugin::kind_of(const core::WorldContext& world, const core::ComponentRegistry&,
                                                     core::Entity entity) const {
  if (!world.world.has<ct::TextBoxContent>(entity)) return std::nullopt;
  return core::KindReading{kind_name, 1};
}

bool TextPlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  return static_cast<bool>(world.get<ct::TextBoxContent>(entity));
}

std::optional<json> TextPlugin::properties(const core::WorldContext& world, core::Entity entity) const {
  // An entity with this component reports no text properties, even if it has text content.
  if (world.get<core::DisableShapeText>(entity)) return std::nullopt;
  const auto content = world.get<ct::TextBoxContent>(entity);
  if (!content) return std::nullopt;
  json text;
  if (const auto* shared = world.resource<SharedFontLoader>()) {
    // The borrow lives in this block only, so the store is free again before the transform is
    // read.
    const auto store = shared->borrow();
    text = text_box_properties_json(*content, store.get());
  } else {
    text = text_box_properties_json(*content, nullptr);
  }
  if (text.is_object()) {
    // Tiny angles are left out: 0.0005 adds no "rotation" entry, while -0.5 does, because the
    // absolute value is compared.
    if (const auto transform = world.get<core::Transform>(entity); transform && std::fabs(transform->rotation) > 0.001f) {
      text["rotation"] = static_cast<double>(transform->rotation);
    }
  }
  return json{{"text", std::move(text)}};
}

std::vector<std::string> TextPlugin::type_tags(const core::WorldContext&, core::Entity) const { return {}; }

void TextPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<TextBoxContentFactory>());
}

void TextPlugin::register_behaviors(core::ElementBehaviors& behaviors) const { register_text_box_behavior(behaviors); }

void TextPlugin::apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                                const json& property) const {
  if (!property.is_object()) return;
  const auto format = property.find("format");
  // A property without a string "format" is ignored as a whole, before any entity is touched.
  if (format == property.end() || !format->is_string()) return;
  const std::string name = format->get<std::string>();
  const auto found = property.find("value");
  // A null pointer means that "value" is absent; an explicit JSON null arrives as a pointer to a
  // null value, so the two can be told apart.
  const json* value = found == property.end() ? nullptr : &*found;
  const auto* shared = world.resource<SharedFontLoader>();
  for (const core::Entity entity : entities) {
    if (world.get<core::Locked>(entity)) continue;
    bool changed = false;
    // The mutable access ends with this statement, before the change is marked and the world is
    // passed on for layout. Entities without text content leave changed false and are skipped.
    if (auto content = world.get_mut<ct::TextBoxContent>(entity)) changed = apply_text_property(*content, name, value);
    if (!changed) continue;
    world.changes.mark_changed<ct::TextBoxContent>(entity);
    if (shared) {
      // Borrowed anew for each box and released at the end of the block, so no exclusive borrow is
      // held while the next entity is checked and edited.
      auto store = shared->borrow_mut();
      (void)sync_text_box(entity, world, *store);
    }
  }
}

}  // namespace quillmere::plugins::text
