/*
 * Builds, updates, serialises and repairs the components that make an entity a frame, together
 * with the separate entity that shows its title. Create and replace first read the JSON into a
 * FrameRecord and then write the world; serialising goes back from the painting components. The
 * Frame records its title entity and a link on the title names the frame, so lookups go both ways,
 * and the record is checked before use. Text typed into the title box returns by two routes: as a
 * JSON holding the new title, or as a direct write into the Frame.
 */
#include "model/frame_factory.hpp"

#include <array>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "geometry/frame_outline_points.hpp"
#include "model/frame_codec.hpp"
#include "model/frame_outline.hpp"
#include "model/frame_title.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/fixed_screen_size.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/frame/frame_world.hpp"

namespace quillmere::plugins::frame {
namespace {

using core::Entity;
using nlohmann::json;
namespace ct = core::text;

// Kept at namespace scope because kind_component_types returns a span over it, which would dangle
// over a local array.
constexpr std::array<std::string_view, 1> frame_kind_components{Frame::registry_key};

// Frames sit behind every other element.
constexpr std::int32_t frame_z_index = -1000;

// Returns a copy, so the caller holds nothing inside the storage while it goes on to change the
// world.
template <typename T>
std::optional<T> frame_copy_of(const core::WorldContext& world, Entity entity) {
  if (auto stored = world.get<T>(entity)) return *stored;
  return std::nullopt;
}

core::ComponentResult frame_insert_failure(std::string_view what, const core::WorldError& error) {
  return std::unexpected(core::ComponentError::parse_error(fmt::format("Failed to insert {}: {}", what, error)));
}

// Inserts one component, turning a refusal into the step's message.
template <typename T>
core::ComponentResult insert_step(core::WorldContext& world, Entity entity, std::string_view what, T value) {
  if (auto inserted = world.insert_component(entity, std::move(value)); !inserted) {
    return frame_insert_failure(what, inserted.error());
  }
  return {};
}

// Centred on the origin, so the transform's position is the frame's centre: 400 by 300 gives
// (-200, -150) to (200, 150).
core::BoundingBox centred_box(core::Vec2 size) {
  return core::BoundingBox{{-size.x / 2.0f, -size.y / 2.0f}, {size.x / 2.0f, size.y / 2.0f}};
}

core::Geometry frame_rectangle(core::Vec2 size) { return core::Geometry{core::Geometry::rect, {size.x, size.y, 0.0f}}; }

// The title entity the frame records, when it is still this frame's valid title.
std::optional<Entity> recorded_valid_title(const core::WorldContext& world, Entity frame) {
  // The record alone is not enough: the title must also pass the check against this frame, or
  // callers would write into an entity that is no longer its title.
  const auto recorded = world_get_frame(world, frame);
  if (!recorded || !recorded->title_entity) return std::nullopt;
  const Entity title = *recorded->title_entity;
  return title_entity_is_valid(world, frame, title) ? std::optional<Entity>(title) : std::nullopt;
}

// Pushes the frame's title and colours into its title box and records the box's change.
void refresh_title_entity(core::WorldContext& world, Entity title, const Frame& frame) {
  if (auto content = ct::text_box_content_mut(world, title)) {
    refresh_frame_title_box(*content, frame.title, frame.title_color, frame.title_fill_color);
  }
  ct::mark_text_box_content_changed(world, title);
}

// The recorded title when it is still valid (restyled to the frame), else a newly spawned one.
Entity frame_title_for(core::WorldContext& world, Entity entity, const Frame& frame, core::Vec2 size) {
  if (const auto title = recorded_valid_title(world, entity)) {
    refresh_title_entity(world, *title, frame);
    return *title;
  }
  // The size matters only for a new title; a reused one is not resized here.
  return spawn_frame_title(world, entity, size.x, size.y, frame.title, frame.title_color, frame.title_fill_color);
}

// The frame starts from its defaults, so style keys absent from the JSON end up with them. The
// title entity stays unset until insert_frame_parts finds or spawns one.
Frame frame_from_record(const FrameRecord& record, bool landscape) {
  Frame frame;
  frame.title = record.title;
  frame.notes = record.notes;
  frame.landscape = landscape;
  frame.size_preset = record.preset;
  apply_frame_style(frame, record.style);
  return frame;
}

// Inserts the parts one by one and stops at the first refusal; parts already inserted stay on the
// entity.
core::ComponentResult insert_frame_parts(core::WorldContext& world, Entity entity, const FrameRecord& record,
                                         Frame frame, core::Vec2 size) {
  core::Transform transform;
  transform.position = record.position;
  if (auto done = insert_step(world, entity, "transform", transform); !done) return done;
  if (auto done = insert_step(world, entity, "bounds", centred_box(size)); !done) return done;
  if (auto done = insert_step(world, entity, "NoRotation", core::NoRotation{}); !done) return done;
  if (auto done = insert_step(world, entity, "geometry", frame_rectangle(size)); !done) return done;
  if (auto done = insert_step(world, entity, "fill", core::Fill::solid_color(frame.fill_color)); !done) return done;
  auto border = frame_border_polyline(size.x, size.y, frame.stroke_color, frame.stroke_width, frame.stroke_style);
  if (auto done = insert_step(world, entity, "stroke", std::move(border)); !done) return done;
  if (auto done = insert_step(world, entity, "local z", core::LocalZ{frame_border_local_z}); !done) return done;
  if (auto done = insert_step(world, entity, "line no selection", core::LineElementNoSelection{}); !done) {
    return done;
  }
  if (auto done = insert_step(world, entity, "z-index", core::ZIndex{frame_z_index, core::ZIndex::back_layer});
      !done) {
    return done;
  }
  // Looked up before the Frame below is inserted: on an entity that already has a Frame, the old
  // record leads to a title to reuse, and inserting first would overwrite that record.
  frame.title_entity = frame_title_for(world, entity, frame, size);
  if (auto done = insert_step(world, entity, "frame", std::move(frame)); !done) return done;
  // Marker and type are added only when absent, and a refusal here does not fail the creation.
  if (!world.world.has<core::ElementMarker>(entity)) (void)world.insert_component(entity, core::ElementMarker{});
  if (!world.world.has<core::EntityType>(entity)) {
    (void)world.insert_component(entity, core::EntityType{std::string(FrameFactory::element_kind_name)});
  }
  return {};
}

// Each component is optional and is marked only if it was there to write. Only the position of the
// transform changes, so its scale stays.
void update_placement(core::WorldContext& world, Entity entity, core::Vec2 position, core::Vec2 size) {
  if (auto transform = world.get_mut<core::Transform>(entity)) {
    transform->position = position;
    world.changes.mark_changed<core::Transform>(entity);
  }
  if (auto bounds = world.get_mut<core::BoundingBox>(entity)) {
    *bounds = centred_box(size);
    world.changes.mark_changed<core::BoundingBox>(entity);
  }
  // Recorded too, so that whatever draws the rectangle sees its new size.
  if (auto geometry = world.get_mut<core::Geometry>(entity); geometry && geometry->kind == core::Geometry::rect) {
    // The sides sit in the first two values, as frame_rectangle lays them out; other geometry
    // kinds are not touched.
    geometry->values[0] = size.x;
    geometry->values[1] = size.y;
    world.changes.mark_changed<core::Geometry>(entity);
  }
}

void update_border(core::WorldContext& world, Entity entity, core::Vec2 size, const std::optional<Frame>& frame) {
  auto border = world.get_mut<core::PolylineGeometry>(entity);
  if (!border) return;
  const auto points = frame_outline_points(size.x, size.y);
  // The new points replace the old ones outright, so the border matches the bounds that
  // update_placement wrote for the same size.
  border->points.assign(points.begin(), points.end());
  // Without a Frame there are no stroke values to copy, and the border keeps its look.
  if (frame) {
    border->color = frame->stroke_color;
    border->thickness = frame->stroke_width;
    border->pattern = frame->stroke_style;
  }
  world.changes.mark_changed<core::PolylineGeometry>(entity);
}

}  // namespace

core::ComponentResult FrameFactory::create(core::WorldContext& world, Entity entity, const json& component) const {
  const FrameRecord record = read_frame_record(component);
  // An orientation in the JSON wins over the preset's default. It is settled before the size,
  // because a preset's sides depend on it.
  const bool landscape = record.landscape.value_or(preset_default_landscape(record.preset));
  const core::Vec2 size = frame_record_size(record, landscape);
  return insert_frame_parts(world, entity, record, frame_from_record(record, landscape), size);
}

void FrameFactory::reserve_storage(core::WorldContext& world, std::size_t count) const {
  // The frame's own parts, then its title's: a batch sized for the frames alone would outgrow these
  // storages by one title each, the text boxes' among them.
  world.world.expect_spawned_entities(count);
  // Twice for the components that frame and title both carry: 100 frames need 200 transforms but
  // only 100 geometries.
  world.reserve_components<core::Transform>(2 * count);
  world.reserve_components<core::BoundingBox>(2 * count);
  world.reserve_components<core::NoRotation>(2 * count);
  world.reserve_components<core::ZIndex>(2 * count);
  world.reserve_components<core::Geometry>(count);
  world.reserve_components<core::Fill>(count);
  world.reserve_components<core::PolylineGeometry>(count);
  world.reserve_components<core::LocalZ>(count);
  world.reserve_components<core::LineElementNoSelection>(count);
  world.reserve_components<Frame>(count);
  world.reserve_components<core::ElementMarker>(count);
  world.reserve_components<core::EntityType>(count);
  world.reserve_components<ct::TextBoxContent>(count);
  world.reserve_components<ct::TextBoxLinks>(count);
  world.reserve_components<FrameTitleLink>(count);
  world.reserve_components<core::FixedScreenSize>(count);
  world.reserve_components<core::Parent>(count);
}

core::ComponentResult FrameFactory::remove(core::WorldContext&, Entity) const {
  return std::unexpected(core::ComponentError::parse_error("remove not supported"));
}

// Updates in place and always returns success: a painting or placement component the entity lacks
// is skipped, not added.
core::ComponentResult FrameFactory::replace(core::WorldContext& world, Entity entity, const json& component) const {
  const FrameRecord record = read_frame_record(component);
  update_placement(world, entity, record.position, record.size);

  // Edited as a copy and stored once further down, because finding the title may spawn an entity
  // in between.
  std::optional<Frame> frame = frame_copy_of<Frame>(world, entity);
  if (frame) {
    // A JSON without title or notes sets them to the record's defaults, "Frame" and empty, whereas
    // an absent fill colour and opacity keep the current fill.
    frame->title = record.title;
    frame->notes = record.notes;
    apply_frame_style(*frame, record.style);
  }
  // Runs after the style was applied, so the Fill follows the frame's new colour; a gradient is
  // replaced by a solid one.
  if (auto fill = world.get_mut<core::Fill>(entity)) {
    *fill = core::Fill::solid_color(frame ? frame->fill_color : Frame::default_fill_color);
    world.changes.mark_changed<core::Fill>(entity);
  }
  // Only a frame gets a title: an entity without a Frame would otherwise gain an unrecorded title entity on
  // every update, none of which anything ever removes.
  if (frame) {
    frame->title_entity = frame_title_for(world, entity, *frame, record.size);
    // Fetched again for the write; the copy now holds the title entity as well.
    if (auto stored = world_get_frame_mut(world, entity)) *stored = *frame;
    mark_frame_changed(world, entity);
  }
  // Comes last, since it takes the stroke values from the updated copy.
  update_border(world, entity, record.size, frame);
  return {};
}

std::optional<json> FrameFactory::serialize(const core::WorldContext& world, Entity entity) const {
  return serialize_frame(world, entity);
}

std::optional<json> FrameFactory::snapshot(const core::WorldContext& world, Entity entity) const {
  return serialize_frame(world, entity);
}

// Restores a missing title after a command. With a valid title in place this changes nothing, so
// it can run after every command.
void FrameFactory::after_command(core::WorldContext& world, Entity entity) const {
  (void)ensure_frame_title(world, entity);
}

// Writes the text straight into the Frame, whereas redirect_child_change only returns a JSON and
// leaves the world as it is.
void FrameFactory::child_changed(core::WorldContext& world, Entity container, Entity child) const {
  take_committed_title_text(world, container, child);
}

std::optional<Entity> FrameFactory::container_of(const core::WorldContext& world, Entity entity) const {
  return frame_of_title(world, entity);
}

std::optional<json> FrameFactory::redirect_child_change(const core::WorldContext& world, Entity container,
                                                        Entity child) const {
  return commit_title_edit(world, container, child);
}

std::vector<Entity> FrameFactory::dependent_entities(const core::WorldContext& world, Entity entity) const {
  return frame_dependents(world, entity);
}

std::optional<std::string_view> FrameFactory::element_kind() const { return element_kind_name; }

std::optional<std::span<const std::string_view>> FrameFactory::kind_component_types() const {
  return std::span<const std::string_view>(frame_kind_components);
}

std::optional<json> serialize_frame(const core::WorldContext& world, Entity entity) {
  const auto frame = world_get_frame(world, entity);
  const auto transform = world.get<core::Transform>(entity);
  const auto bounds = world.get<core::BoundingBox>(entity);
  // These three are required; Fill and border are optional, and write_frame_json falls back to the
  // frame's own colours without them.
  if (!frame || !transform || !bounds) return std::nullopt;
  const FramePaint paint{frame_copy_of<core::Fill>(world, entity), frame_copy_of<core::PolylineGeometry>(world, entity)};
  return write_frame_json(*frame, *transform, *bounds, paint);
}

// Returns a valid title untouched, or spawns one sized from the frame's bounds and records it.
// None when the entity lacks a Frame or bounds.
std::optional<Entity> ensure_frame_title(core::WorldContext& world, Entity frame) {
  std::optional<Frame> recorded = frame_copy_of<Frame>(world, frame);
  const auto bounds = frame_copy_of<core::BoundingBox>(world, frame);
  if (!recorded || !bounds) return std::nullopt;
  if (const auto title = recorded_valid_title(world, frame)) return title;
  const Entity title = spawn_frame_title(world, frame, bounds->max.x - bounds->min.x, bounds->max.y - bounds->min.y,
                                         recorded->title, recorded->title_color, recorded->title_fill_color);
  // Without this record the next call would not find the new title and would spawn another.
  if (auto stored = world_get_frame_mut(world, frame)) stored->title_entity = title;
  mark_frame_changed(world, frame);
  ct::mark_text_box_content_changed(world, title);
  return title;
}

// Carries text from the title box to the frame, once per replacement: the flag on the box is the
// signal and is cleared as it is read.
void take_committed_title_text(core::WorldContext& world, Entity frame, Entity title) {
  if (!title_entity_is_valid(world, frame, title)) return;
  std::string text;
  {
    auto content = ct::text_box_content_mut(world, title);
    if (!content || !content->rich_content_replaced) return;
    // Cleared before the comparison with the stored title, so an unchanged text also uses up the
    // signal.
    content->rich_content_replaced = false;
    text = ct::blocks_to_plain_text(content->blocks);
  }
  auto stored = world_get_frame_mut(world, frame);
  // Equal text records no change, so nothing reacts to an edit that altered nothing.
  if (!stored || stored->title == text) return;
  stored->title = std::move(text);
  mark_frame_changed(world, frame);
}

std::optional<Entity> frame_of_title(const core::WorldContext& world, Entity entity) {
  const auto link = world_get_frame_title_link(world, entity);
  if (!link) return std::nullopt;
  return link->frame;
}

// Describes the frame as it would be after the edit: if the Frame says "Frame" and the box says
// "Plan", the JSON has the title "Plan" and every other key as serialised.
std::optional<json> commit_title_edit(const core::WorldContext& world, Entity frame, Entity title) {
  if (!title_entity_is_valid(world, frame, title)) return std::nullopt;
  auto after = serialize_frame(world, frame);
  if (!after) return std::nullopt;
  const auto content = ct::text_box_content(world, title);
  if (!content) return std::nullopt;
  (*after)["title"] = ct::blocks_to_plain_text(content->blocks);
  return after;
}

// Lists the title first, then members by FrameContent, then followers. An entity that is both
// member and follower appears twice, so callers cannot count on distinct entries.
std::vector<Entity> frame_dependents(const core::WorldContext& world, Entity frame) {
  std::vector<Entity> dependents;
  // Only a frame has members and followers through this factory: answering for every entity would make the
  // deletion of any element take its followers along, and cost a scan of both queries per collected entity.
  const auto recorded = world_get_frame(world, frame);
  if (!recorded) return dependents;
  if (recorded->title_entity) dependents.push_back(*recorded->title_entity);
  world.query<const FrameContent>().for_each([&](Entity entity, const FrameContent& content) {
    if (content.frame == frame) dependents.push_back(entity);
  });
  world.query<const core::Follower>().for_each([&](Entity entity, const core::Follower& follower) {
    if (follower.leader == frame) dependents.push_back(entity);
  });
  return dependents;
}

}  // namespace quillmere::plugins::frame
