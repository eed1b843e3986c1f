#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/frame/components.hpp"

namespace quillmere::plugins::frame {

// The codec of a frame element under the registry key "frame", element kind "frame". The one "frame"
// JSON object rebuilds every component of the element: Transform, BoundingBox, NoRotation, a rectangle
// Geometry, a solid Fill, the closed border polyline with LocalZ 1 and LineElementNoSelection, ZIndex
// -1000 in the back layer, the Frame, and ElementMarker and EntityType when missing. The title entity is
// local to each client and never written.
class FrameFactory final : public core::ComponentFactory {
 public:
  static constexpr std::string_view element_kind_name = "frame";

  std::string_view name() const override { return Frame::registry_key; }
  // Builds the frame; an existing valid title entity is kept (restyled), otherwise one is spawned. The first
  // failing insert ends it ("Failed to insert ...: " and the store's text), keeping what came before.
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  // Room for `count` frames and as many title entities, which every frame of a loaded board spawns.
  void reserve_storage(core::WorldContext& world, std::size_t count) const override;
  // A frame ends only with its entity: always "remove not supported", nothing changed.
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  // Changes the frame in place (position, size, texts and paint; preset, orientation and title entity
  // stay) and never fails; components the entity lacks are skipped.
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  // None without Frame, Transform or BoundingBox.
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
  // A frame changed by another client gets a valid title entity in this world.
  void after_command(core::WorldContext& world, core::Entity entity) const override;
  void child_changed(core::WorldContext& world, core::Entity container, core::Entity child) const override;
  std::optional<core::Entity> container_of(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> redirect_child_change(const core::WorldContext& world, core::Entity container,
                                                      core::Entity child) const override;
  std::vector<core::Entity> dependent_entities(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<std::string_view> element_kind() const override;
  std::optional<std::span<const std::string_view>> kind_component_types() const override;
  // An edit of the title is recorded as an edit of its frame.
  bool records_contents_edits() const override { return true; }
};

// The frame's "frame" JSON, or none without Frame, Transform or BoundingBox.
std::optional<nlohmann::json> serialize_frame(const core::WorldContext& world, core::Entity entity);

// The frame's valid title entity, spawned (and recorded in its Frame) when missing; none without a Frame
// or a BoundingBox.
std::optional<core::Entity> ensure_frame_title(core::WorldContext& world, core::Entity frame);

// When the external rich-text editor committed content into the frame's valid title box, the flag is
// cleared and the box's plain text becomes the frame's title.
void take_committed_title_text(core::WorldContext& world, core::Entity frame, core::Entity title);

// The frame whose title the entity shows, or none.
std::optional<core::Entity> frame_of_title(const core::WorldContext& world, core::Entity entity);

// The frame's JSON with "title" set to the plain text of its valid title entity: what the frame becomes
// when the host commits the title edit. None for any other entity. The world is left untouched.
std::optional<nlohmann::json> commit_title_edit(const core::WorldContext& world, core::Entity frame,
                                                core::Entity title);

// The title entity, then the members (FrameContent naming the frame), then the followers of the frame,
// each group in the world's query order; an entity may appear twice. Empty for an entity without a Frame.
std::vector<core::Entity> frame_dependents(const core::WorldContext& world, core::Entity frame);

}  // namespace quillmere::plugins::frame
