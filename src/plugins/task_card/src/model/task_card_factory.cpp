/*
 * Puts a card's components on an entity from JSON, takes them off and writes them back as JSON.
 * Creating and replacing both parse the JSON into a record first and then share one install step,
 * which looks at what the entity already has to decide about placement, marker and type. Replacing
 * relies on the removal before it: with the Transform gone, the install step takes the new
 * placement. Serializing reads the components back, preferring the title box's text.
 */
#include "quillmere/plugins/task_card/model/task_card_factory.hpp"

#include <array>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "model/task_card_codec.hpp"
#include "model/task_card_measures.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"

namespace quillmere::plugins::task_card {

namespace {

using nlohmann::json;

// Static storage keeps the spans handed out by component_keys and kind_component_types valid for
// the whole run.
constexpr std::array<std::string_view, 1> task_card_kind_components{TaskCard::registry_key};

// Wraps the world's error in the component error type, with the name of the step that failed, so
// callers can tell how far the installation got.
core::ComponentResult card_insert_failure(std::string_view what, const core::WorldError& error) {
  return std::unexpected(core::ComponentError::parse_error(fmt::format("Failed to insert {}: {}", what, error)));
}

// The first four insertions stop the installation when they fail, with no rollback. The marker,
// the type and the scale flag come last and their results are ignored, so they cannot make it
// fail.
core::ComponentResult install_task_card(core::WorldContext& world, core::Entity entity, TaskCardRecord record) {
  // A card that is already placed keeps its place: only an update, which removed the Transform first,
  // takes the JSON's placement.
  if (!world.world.has<core::Transform>(entity)) {
    if (auto inserted = world.insert_component(entity, record.placement); !inserted) {
      return card_insert_failure("transform", inserted.error());
    }
  }
  // Computed before the card is moved into the world, as record.card must not be read after that.
  const core::BoundingBox bounds = task_card_bounds(record.card.width, record.card.height);
  if (auto inserted = world.insert_component(entity, std::move(record.card)); !inserted) {
    return card_insert_failure("task card", inserted.error());
  }
  if (auto inserted = world.insert_component(entity, bounds); !inserted) {
    return card_insert_failure("bounds", inserted.error());
  }
  // The JSON carries only the value; the layer is the normal one whatever the card had before.
  if (auto inserted = world.insert_component(entity, core::ZIndex{record.z_index, core::ZIndex::normal_layer});
      !inserted) {
    return card_insert_failure("zIndex", inserted.error());
  }
  // A card inside a parent is not a top-level element.
  if (!world.world.has<core::ElementMarker>(entity) && !world.world.has<core::Parent>(entity)) {
    (void)world.insert_component(entity, core::ElementMarker{});
  }
  // An EntityType already there is kept, which is the usual case in a replace, since remove leaves
  // it on.
  if (!world.world.has<core::EntityType>(entity)) {
    (void)world.insert_component(entity, core::EntityType{std::string(TaskCardFactory::element_kind_name)});
  }
  // The title box keeps its font size when the card is scaled: the card bakes scale into its own sizes.
  (void)world.insert_component(entity, core::SkipTextScaleBake{});
  return {};
}

// What the user typed is the title: the box is what is edited, and the TaskCard title may lag behind it.
std::string written_title(const core::WorldContext& world, core::Entity entity, const TaskCard& card) {
  // The blocks are flattened to plain text, so any styling in the box is not part of the stored
  // title.
  if (const auto box = world.get<core::text::TextBoxContent>(entity)) {
    return core::text::blocks_to_plain_text(box->blocks);
  }
  return card.title;
}

}  // namespace

std::span<const std::string_view> TaskCardFactory::component_keys() { return task_card_kind_components; }

core::ComponentResult TaskCardFactory::create(core::WorldContext& world, core::Entity entity,
                                              const json& component) const {
  return install_task_card(world, entity, read_task_card_record(component));
}

// Taking off the Transform and the ElementMarker matters to replace: install_task_card sees them
// missing, uses the JSON's placement and decides anew, by the Parent, whether the card gets a
// marker.
core::ComponentResult TaskCardFactory::remove(core::WorldContext& world, core::Entity entity) const {
  // Each removal is recorded only where the component was there.
  (void)world.remove_component<TaskCard>(entity);
  (void)world.remove_component<core::Transform>(entity);
  (void)world.remove_component<core::BoundingBox>(entity);
  (void)world.remove_component<core::ZIndex>(entity);
  (void)world.remove_component<core::ElementMarker>(entity);
  return {};
}

core::ComponentResult TaskCardFactory::replace(core::WorldContext& world, core::Entity entity,
                                               const json& component) const {
  // Parsed before anything is removed. Since the old Transform is then dropped, a JSON without
  // placement keys moves the card to (0, 0) with no rotation and unit scale.
  TaskCardRecord record = read_task_card_record(component);
  (void)remove(world, entity);
  return install_task_card(world, entity, std::move(record));
}

std::optional<json> TaskCardFactory::serialize(const core::WorldContext& world, core::Entity entity) const {
  const auto card = world.get<TaskCard>(entity);
  const auto transform = world.get<core::Transform>(entity);
  if (!card || !transform) return std::nullopt;
  // A missing ZIndex does not stop the writing: it counts as 0, which leaves "zIndex" out of the
  // object.
  const auto z = world.get<core::ZIndex>(entity);
  return write_task_card(*card, written_title(world, entity, *card), *transform, z ? z->value : 0);
}

// A snapshot is the stored form itself, so create can read it back and text typed in the title box
// is part of it.
std::optional<json> TaskCardFactory::snapshot(const core::WorldContext& world, core::Entity entity) const {
  return serialize(world, entity);
}

std::optional<std::string_view> TaskCardFactory::element_kind() const { return element_kind_name; }

std::optional<std::span<const std::string_view>> TaskCardFactory::kind_component_types() const {
  return component_keys();
}

}  // namespace quillmere::plugins::task_card
