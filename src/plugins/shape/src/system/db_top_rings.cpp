#include "quillmere/plugins/shape/system/db_top_rings.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

#include "geometry/outline_paths.hpp"
#include "geometry/shape_outline.hpp"
#include "quillmere/core/components/line_pattern.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/preview_parent_only.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::plugins::shape {

namespace {

using core::Entity;
using core::PolylineGeometry;

// Where the rings' ends lie below the top, in lid radii.
constexpr std::array<float, db_ring_count> ring_depths{1.2f, 1.42f, 1.64f};
constexpr float smallest_ring_radius = 0.0001f;
constexpr std::int32_t ring_local_z = 1;

// The three arcs, or none when the inset leaves no room.
std::optional<std::array<ShapeOutline, db_ring_count>> ring_arcs(const core::Geometry& geometry, core::Vec2 inset) {
  const float a = max0(max0(geometry.values[0]) / 2 - max0(inset.x));
  const float b = max0(max0(geometry.values[1]) / 2 - max0(inset.y));
  if (!(a > 0.0f) || !(b > 0.0f)) return std::nullopt;
  const float ry = db_lid_radius(a, b);
  const float half_width = std::max(a - std::max(inset.x + 1.5f, 1.5f), smallest_ring_radius);
  const float half_height = std::max(0.9f * ry, smallest_ring_radius);
  std::array<ShapeOutline, db_ring_count> arcs;
  for (std::size_t j = 0; j < db_ring_count; ++j) {
    arcs[j] = half_ellipse_arc(half_width, half_height);
    const float ends = ring_depths[j] * ry - b;
    for (core::Vec2& point : arcs[j].points) point.y += ends;
  }
  return arcs;
}

PolylineGeometry ring_polyline(ShapeOutline arc, const PolylineGeometry& outline) {
  PolylineGeometry ring;
  ring.points = std::move(arc.points);
  ring.handles = std::move(arc.handles);
  ring.color = outline.color;
  ring.thickness = outline.thickness;
  ring.pattern = outline.pattern;
  ring.dash_spacing = core::pattern_spacing_for(outline.pattern, outline.thickness);
  ring.joint = core::LineJoint::Rounded;
  return ring;
}

// Kept on a shape from the moment a ring is spawned for it until its rings are despawned. Rings come only
// from here (DbTopRing is never exchanged), so a shape without it has none, and the rings of a board's
// many other shapes need not be scanned for it. Not a change of the shape: held outside the tracker.
struct HasDbTopRings {
  static constexpr std::string_view type_path = "quillmere_plugin_shape::factory::HasDbTopRings";
  friend constexpr bool operator==(const HasDbTopRings&, const HasDbTopRings&) = default;
};

struct RingEntity {
  Entity entity;
  std::uint8_t index;
};

// The rings of the board by their shape, so that finding one shape's rings does not walk the rings of
// every database shape: opening a board of many walked them once per shape. It follows the rings spawned
// and despawned here; when the board holds another number of rings than it counted, something else added
// or removed some, and it is built again from one walk over them. What it lists is checked on reading.
struct DbRingIndex {
  static constexpr std::string_view type_path = "quillmere_plugin_shape::factory::DbRingIndex";
  std::size_t ring_count = 0;  // the board's rings when the index was last in step with them
  std::unordered_map<Entity, std::vector<Entity>> by_shape;
};

std::size_t rings_on_board(const core::WorldContext& world) {
  const auto* storage = world.world.storage<DbTopRing>();
  return storage == nullptr ? 0 : storage->size();
}

DbRingIndex& ring_index(core::WorldContext& world) {
  if (!world.has_resource<DbRingIndex>()) world.insert_resource(DbRingIndex{});
  DbRingIndex& index = *world.resource_mut<DbRingIndex>();
  if (index.ring_count != rings_on_board(world)) {
    index.by_shape.clear();
    for (auto [entity, ring, parent] : world.query<const DbTopRing, const core::Parent>()) {
      (void)ring;
      index.by_shape[parent.entity].push_back(entity);
    }
    index.ring_count = rings_on_board(world);
  }
  return index;
}

// The index told of a ring just spawned for the shape, or of `despawned` rings just taken off the board;
// when anything else changed the count meanwhile, the next look-up builds it again instead.
void note_ring_spawned(core::WorldContext& world, Entity shape, Entity ring) {
  auto* index = world.resource_mut<DbRingIndex>();
  if (index == nullptr || index->ring_count + 1 != rings_on_board(world)) return;
  index->by_shape[shape].push_back(ring);
  ++index->ring_count;
}

void note_rings_despawned(core::WorldContext& world, Entity shape, std::size_t despawned) {
  auto* index = world.resource_mut<DbRingIndex>();
  if (index == nullptr || index->ring_count != rings_on_board(world) + despawned) return;
  index->ring_count -= despawned;
  if (auto found = index->by_shape.find(shape); found != index->by_shape.end()) {
    std::erase_if(found->second, [&](Entity ring) { return !world.world.contains(ring); });
    if (found->second.empty()) index->by_shape.erase(found);
  }
}

// The live entities with a DbTopRing whose Parent is the shape; collected before anything is despawned.
std::vector<RingEntity> ring_entities(core::WorldContext& world, Entity shape) {
  std::vector<RingEntity> rings;
  const DbRingIndex& index = ring_index(world);
  const auto found = index.by_shape.find(shape);
  if (found == index.by_shape.end()) return rings;
  for (const Entity entity : found->second) {
    const auto ring = world.get<DbTopRing>(entity);
    const auto parent = world.get<core::Parent>(entity);
    if (ring && parent && parent->entity == shape) rings.push_back({entity, ring->index});
  }
  return rings;
}

template <typename T>
std::optional<T> copy_of(const core::WorldContext& world, Entity entity) {
  if (auto stored = world.get<T>(entity)) return *stored;
  return std::nullopt;
}

// The existing rings by slot; a ring whose index is out of range or already taken is despawned.
std::array<std::optional<Entity>, db_ring_count> collect_ring_slots(core::WorldContext& world, Entity shape) {
  std::array<std::optional<Entity>, db_ring_count> slots;
  std::vector<Entity> surplus;
  for (const auto [entity, index] : ring_entities(world, shape)) {
    if (index < db_ring_count && !slots[index]) {
      slots[index] = entity;
    } else {
      surplus.push_back(entity);
    }
  }
  std::size_t despawned = 0;
  for (const Entity entity : surplus) despawned += world.despawn(entity) ? 1 : 0;
  if (despawned != 0) note_rings_despawned(world, shape, despawned);
  return slots;
}

void update_ring(core::WorldContext& world, Entity ring, std::uint8_t index, PolylineGeometry polyline) {
  (void)world.insert_component(ring, std::move(polyline));
  (void)world.insert_component(ring, core::LocalZ{ring_local_z});
  (void)world.insert_component(ring, core::LineElementNoSelection{});
  (void)world.insert_component(ring, core::PreviewParentOnly{});
  (void)world.insert_component(ring, DbTopRing{index});
}

void spawn_ring(core::WorldContext& world, Entity shape, std::uint8_t index, PolylineGeometry polyline) {
  const Entity ring = world.spawn();
  (void)world.insert_component(ring, core::Transform{});
  (void)world.insert_component(ring, core::Parent{shape});
  update_ring(world, ring, index, std::move(polyline));
  world.changes.mark_created(ring);
  note_ring_spawned(world, shape, ring);
  if (!world.world.has<HasDbTopRings>(shape)) world.world.insert(shape, HasDbTopRings{});
}

}  // namespace

void despawn_db_top_rings(core::WorldContext& world, Entity shape) {
  if (!world.world.has<HasDbTopRings>(shape)) return;
  std::size_t despawned = 0;
  for (const RingEntity& ring : ring_entities(world, shape)) despawned += world.despawn(ring.entity) ? 1 : 0;
  if (despawned != 0) note_rings_despawned(world, shape, despawned);
  (void)world.world.remove<HasDbTopRings>(shape);
}

bool db_top_rings_unseen(const core::WorldContext& world, Entity shape) {
  if (!world.changes.spawned.contains(shape)) return false;
  if (!world.world.has<HasDbTopRings>(shape)) return true;
  const auto* index = world.resource<DbRingIndex>();
  // Without an index in step with the board, someone else spawned or despawned rings: rebuild them.
  if (index == nullptr || index->ring_count != rings_on_board(world)) return false;
  const auto found = index->by_shape.find(shape);
  if (found == index->by_shape.end()) return true;
  return std::ranges::all_of(found->second, [&](Entity ring) { return world.changes.created.contains(ring); });
}

void sync_db_top_rings(core::WorldContext& world, Entity shape, const core::Geometry& geometry,
                       const PolylineGeometry* outline, float scale_x, float scale_y) {
  if (geometry.kind != core::Geometry::db || outline == nullptr || !stroke_visible(*outline)) {
    despawn_db_top_rings(world, shape);
    return;
  }
  const core::Vec2 inset = stroke_half_inset(outline->pattern, outline->thickness, scale_x, scale_y);
  auto arcs = ring_arcs(geometry, inset);
  if (!arcs) {
    despawn_db_top_rings(world, shape);
    return;
  }
  const auto slots = collect_ring_slots(world, shape);
  for (std::uint8_t j = 0; j < db_ring_count; ++j) {
    PolylineGeometry polyline = ring_polyline(std::move((*arcs)[j]), *outline);
    if (slots[j]) {
      update_ring(world, *slots[j], j, std::move(polyline));
    } else {
      spawn_ring(world, shape, j, std::move(polyline));
    }
  }
}

void sync_shape_outline_polyline(core::WorldContext& world, Entity shape) {
  const auto geometry = copy_of<core::Geometry>(world, shape);
  auto polyline = copy_of<PolylineGeometry>(world, shape);
  if (!geometry || !polyline) return;
  const auto transform = copy_of<core::Transform>(world, shape);
  const core::Vec2 scale = transform ? transform->scale : core::Vec2{1, 1};
  ShapeOutline outline = shape_outline(*geometry, polyline->thickness, polyline->pattern, scale.x, scale.y);
  if (outline.empty()) return;
  polyline->points = std::move(outline.points);
  polyline->handles = std::move(outline.handles);
  polyline->joint = outline.joint;
  polyline->generated_outline = true;
  {
    auto stored = world.get_mut<PolylineGeometry>(shape);
    *stored = *polyline;
  }
  world.changes.mark_changed<PolylineGeometry>(shape);
  if (transform) sync_db_top_rings(world, shape, *geometry, &*polyline, scale.x, scale.y);
}

}  // namespace quillmere::plugins::shape
