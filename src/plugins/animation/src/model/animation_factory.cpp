/*
 * Turns an "animation" JSON record into an entity's components and those components back into
 * JSON. Create and replace share one path: the whole record is parsed into an AnimationRecord
 * first, and only a parsed record reaches the world, through install_animation. Install leaves a
 * Transform or BoundingBox it finds in place, so replace strips the element beforehand to make the
 * new placement count. Serialize works from the components alone and leaves out settings at their
 * defaults, which the parser fills in again.
 */
#include "model/animation_factory.hpp"

#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace quillmere::plugins::animation {

namespace {

namespace animation_fields = core::json_fields;
using nlohmann::json;

// A setting within this of its default is the default: a float that went through a text and back.
constexpr float animation_setting_tolerance = 0.001f;

// Both of the first two items when they are numbers a float holds; else none.
std::optional<core::Vec2> animation_scale(const json& component) {
  const json* scale = animation_fields::array_member(component, "scale");
  // The size must be checked before indexing, because reading a const nlohmann array past its end
  // is undefined. Items after the second are ignored: [2, 3, 9] gives (2, 3).
  if (scale == nullptr || scale->size() < 2) return std::nullopt;
  const auto x = core::finite_f32_from_json((*scale)[0]);
  const auto y = core::finite_f32_from_json((*scale)[1]);
  // Both or nothing: [2, "a"] yields none, and the record then takes (1, 1) rather than (2, 1).
  if (!x || !y) return std::nullopt;
  return core::Vec2{*x, *y};
}

// Parse failures and failed inserts both pass through here and come out as parse errors, so only
// the text tells them apart.
core::ComponentResult animation_refused(std::string text) {
  return std::unexpected(core::ComponentError::parse_error(std::move(text)));
}

core::ComponentResult animation_insert_failure(std::string_view what, const core::WorldError& error) {
  return animation_refused(fmt::format("Failed to insert {}: {}", what, error));
}

// Removes T when the entity carries one, recorded as a change; otherwise touches nothing.
template <typename T>
void remove_animation_part(core::WorldContext& world, core::Entity entity) {
  if (world.world.has<T>(entity)) (void)world.remove_component<T>(entity);
}

core::ComponentResult install_animation(core::WorldContext& world, core::Entity entity, AnimationRecord record) {
  // Only the animation member is moved from; the placement, size and z_index read further down are
  // still intact.
  if (auto inserted = world.insert_component(entity, std::move(record.animation)); !inserted) {
    return animation_insert_failure("animation", inserted.error());
  }
  // The results for the marker and the EntityType are discarded, so a failure in either does not
  // stop the install, unlike the checked inserts around them.
  if (!world.world.has<core::ElementMarker>(entity)) (void)world.insert_component(entity, core::ElementMarker{});
  // An entity that already has an EntityType keeps it, whatever kind it names.
  if (!world.world.has<core::EntityType>(entity)) {
    (void)world.insert_component(entity, core::EntityType{std::string(AnimationFactory::element_kind_name)});
  }
  if (!world.world.has<core::Transform>(entity)) {
    if (auto inserted = world.insert_component(entity, record.placement); !inserted) {
      return animation_insert_failure("transform", inserted.error());
    }
  }
  if (!world.world.has<core::BoundingBox>(entity)) {
    // The box is in local space around the origin, so a size of 200 spans -100 to 100 on both axes
    // and serialize gets 200 back as max.x - min.x.
    const float half = record.size * 0.5f;
    if (auto inserted = world.insert_component(entity, core::BoundingBox{{-half, -half}, {half, half}}); !inserted) {
      return animation_insert_failure("bounds", inserted.error());
    }
  }
  // Inserted without a presence check, unlike the Transform and the box, so that links from an
  // earlier animation on this entity do not carry over to the new one.
  if (auto inserted = world.insert_component(entity, AnimationLinks{}); !inserted) {
    return animation_insert_failure("animation links", inserted.error());
  }
  if (auto inserted = world.insert_component(entity, core::ZIndex{record.z_index, core::ZIndex::normal_layer});
      !inserted) {
    return animation_insert_failure("zIndex", inserted.error());
  }
  return {};
}

}  // namespace

// An empty "filePath" is still a string and passes here; animation_request is where such a path is
// turned down. For {"filePath": "a.json", "x": "5", "size": 80} the result has x 0, because "5" is
// no number, and size 80.
std::expected<AnimationRecord, std::string> read_animation_record(const json& component) {
  const std::string* file_path = animation_fields::string_member(component, "filePath");
  if (file_path == nullptr) return std::unexpected(std::string("Missing 'filePath' field"));
  AnimationRecord record;
  Animation& animation = record.animation;
  animation.file_path = *file_path;
  animation.speed = animation_fields::finite_f32_or(component, "speed", Animation::default_speed);
  animation.target_fps = animation_fields::finite_f32_or(component, "targetFps", Animation::default_target_fps);
  animation.playing = animation_fields::bool_or(component, "playing", true);
  animation.looping = animation_fields::bool_or(component, "looping", true);
  record.placement.position = {animation_fields::finite_f32_or(component, "x", 0.0f), animation_fields::finite_f32_or(component, "y", 0.0f)};
  record.placement.rotation = animation_fields::finite_f32_or(component, "rotation", 0.0f);
  record.placement.scale = animation_scale(component).value_or(core::Vec2{1.0f, 1.0f});
  record.size = animation_fields::finite_f32_or(component, "size", default_animation_size);
  record.z_index = core::element_z_index_from_json(component);
  return record;
}

// Parsing ends before the first insert, so a refused record leaves the entity untouched, while a
// failed insert can leave it partly built.
core::ComponentResult AnimationFactory::create(core::WorldContext& world, core::Entity entity,
                                               const json& component) const {
  auto record = read_animation_record(component);
  if (!record) return animation_refused(std::move(record.error()));
  return install_animation(world, entity, std::move(*record));
}

// Taking off the Transform and the BoundingBox matters to replace: install_animation fills those
// in only where they are absent, so leaving either here would keep the old placement or size.
core::ComponentResult AnimationFactory::remove(core::WorldContext& world, core::Entity entity) const {
  remove_animation_part<Animation>(world, entity);
  remove_animation_part<core::ElementMarker>(world, entity);
  remove_animation_part<core::Transform>(world, entity);
  remove_animation_part<core::BoundingBox>(world, entity);
  remove_animation_part<AnimationLinks>(world, entity);
  remove_animation_part<core::ZIndex>(world, entity);
  return {};
}

core::ComponentResult AnimationFactory::replace(core::WorldContext& world, core::Entity entity,
                                                const json& component) const {
  // Read before removing: a record that builds no element must not strip the element it was meant to update.
  auto record = read_animation_record(component);
  if (!record) return animation_refused(std::move(record.error()));
  (void)remove(world, entity);
  // By now the old components are gone, so if an insert fails the previous element is not put
  // back.
  return install_animation(world, entity, std::move(*record));
}

std::optional<json> AnimationFactory::serialize(const core::WorldContext& world, core::Entity entity) const {
  const auto animation = world.get<Animation>(entity);
  const auto transform = world.get<core::Transform>(entity);
  const auto bounds = world.get<core::BoundingBox>(entity);
  if (!animation || !transform || !bounds) return std::nullopt;
  json out = json::object();
  out["type"] = std::string(element_kind_name);
  out["filePath"] = animation->file_path;
  out["x"] = core::f32_to_json(transform->position.x);
  out["y"] = core::f32_to_json(transform->position.y);
  // The size comes from the current box, not from the record that built the element: a box from
  // -60 to 60 is written as 120, even if it was on the entity before create.
  out["size"] = core::f32_to_json(bounds->max.x - bounds->min.x);
  if (!animation->playing) out["playing"] = false;
  if (!animation->looping) out["looping"] = false;
  // The comparison allows for float rounding: a speed of 1.0005 is left out and reads back as 1,
  // while 1.5 is written. Leaving a default out is sound only while read_animation_record falls
  // back to the same constant.
  if (std::fabs(animation->speed - Animation::default_speed) > animation_setting_tolerance) {
    out["speed"] = core::f32_to_json(animation->speed);
  }
  if (std::fabs(animation->target_fps - Animation::default_target_fps) > animation_setting_tolerance) {
    out["targetFps"] = core::f32_to_json(animation->target_fps);
  }
  // A missing ZIndex and a value of 0 give the same output. The layer is not written either, since
  // install_animation puts the element in the normal layer.
  if (const auto z = world.get<core::ZIndex>(entity); z && z->value != 0) out["zIndex"] = z->value;
  return out;
}

std::optional<json> AnimationFactory::snapshot(const core::WorldContext& world, core::Entity entity) const {
  return serialize(world, entity);
}

// Covers only the plugin's two component types; the core components that install_animation adds
// are not reserved here.
void AnimationFactory::reserve_storage(core::WorldContext& world, std::size_t count) const {
  world.reserve_components<Animation>(count);
  world.reserve_components<AnimationLinks>(count);
}

}  // namespace quillmere::plugins::animation
