#include "quillmere/plugins/shape/system/shape_system.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/outline_paths.hpp"
#include "geometry/shape_outline.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/shape/system/db_top_rings.hpp"
#include "shape_behavior.hpp"

namespace quillmere::plugins::shape {

namespace {

using core::Entity;
using core::Geometry;
using core::PolylineGeometry;
using core::Transform;
using core::Vec2;

constexpr float unit_scale_tolerance = 0.0001f;
constexpr float cached_scale_tolerance = 0.0001f;
constexpr std::string_view layout_type = "layout";

bool before(Entity a, Entity b) { return a.to_bits() < b.to_bits(); }

std::optional<Transform> override_of(const core::InteractionState* interaction, Entity entity) {
  if (interaction == nullptr || interaction->transform_overrides.empty()) return std::nullopt;
  return interaction->transform_override(entity);
}

// The scale the element is shown at: a live override's, else its Transform's.
Vec2 shown_scale(const core::InteractionState* interaction, Entity entity, const Transform& transform) {
  if (const auto shown = override_of(interaction, entity)) return shown->scale;
  return transform.scale;
}

// A mirrored container (a scale of -1) is as large as an unscaled one.
bool scaled_off_unit(Vec2 scale) {
  const float dx = std::fabs(scale.x) - 1;
  const float dy = std::fabs(scale.y) - 1;
  return dx * dx + dy * dy > unit_scale_tolerance;
}

void bake_layout_scales(core::WorldContext& world) {
  std::vector<Entity> scaled;
  // This walk runs on every frame, over every shape: it asks each one for its scale alone, from a storage
  // looked up once, and only the rare shape scaled off unit for its kind and bounds.
  const auto* transforms = world.world.storage<Transform>();
  if (transforms == nullptr) return;
  for (auto [entity, geometry] : world.query<const Geometry>()) {
    (void)geometry;
    const Transform* transform = transforms->find(entity.index);
    if (transform == nullptr || !scaled_off_unit(transform->scale)) continue;
    const auto type = world.get<core::EntityType>(entity);
    if (type && std::string_view(type->name) == layout_type && world.world.has<core::BoundingBox>(entity)) {
      scaled.push_back(entity);
    }
  }
  for (const Entity entity : scaled) {
    std::optional<Vec2> size;
    {
      const auto transform = world.get<Transform>(entity);
      const auto bounds = world.get<core::BoundingBox>(entity);
      if (!transform || !bounds) continue;
      size = Vec2{at_least_one((bounds->max.x - bounds->min.x) * std::fabs(transform->scale.x)),
                  at_least_one((bounds->max.y - bounds->min.y) * std::fabs(transform->scale.y))};
    }
    set_geometry_size(world, entity, size->x, size->y);
    reset_scale_to_sign(world, entity);
  }
}

// The database shapes whose outline is visible.
std::vector<Entity> stroked_db_shapes(const core::WorldContext& world) {
  std::vector<Entity> dbs;
  for (auto [entity, geometry] : world.query<const Geometry>()) {
    if (geometry.kind == Geometry::db) dbs.push_back(entity);
  }
  std::erase_if(dbs, [&](Entity entity) {
    const auto outline = world.get<PolylineGeometry>(entity);
    return !outline || !stroke_visible(*outline) || !world.world.has<Transform>(entity);
  });
  return dbs;
}

// One walk over every ring of the board counts the rings of each shape. Shapes are found by their entity
// index in a table as long as the largest index, so that a ring costs one look-up however many shapes there
// are.
std::vector<std::uint32_t> ring_counts(const core::WorldContext& world, const std::vector<Entity>& shapes) {
  constexpr std::uint32_t none = UINT32_MAX;
  std::uint32_t largest = 0;
  for (const Entity shape : shapes) largest = std::max(largest, shape.index);
  std::vector<std::uint32_t> position_by_index(static_cast<std::size_t>(largest) + 1, none);
  for (std::size_t i = 0; i < shapes.size(); ++i) position_by_index[shapes[i].index] = static_cast<std::uint32_t>(i);

  std::vector<std::uint32_t> counts(shapes.size(), 0);
  for (auto [ring, marker, parent] : world.query<const DbTopRing, const core::Parent>()) {
    (void)ring, (void)marker;
    const Entity shape = parent.entity;
    if (shape.index > largest) continue;
    const std::uint32_t position = position_by_index[shape.index];
    if (position != none && shapes[position] == shape) ++counts[position];
  }
  return counts;
}

void repair_db_rings(core::WorldContext& world, const core::InteractionState* interaction) {
  const std::vector<Entity> dbs = stroked_db_shapes(world);
  if (dbs.empty()) return;
  const std::vector<std::uint32_t> counts = ring_counts(world, dbs);
  for (std::size_t i = 0; i < dbs.size(); ++i) {
    if (counts[i] >= db_ring_count) continue;
    const Entity entity = dbs[i];
    // Copies: the sync writes components of the shape's storages.
    const Geometry geometry = *world.get<Geometry>(entity);
    const PolylineGeometry outline = *world.get<PolylineGeometry>(entity);
    const Vec2 scale = shown_scale(interaction, entity, *world.get<Transform>(entity));
    sync_db_top_rings(world, entity, geometry, &outline, scale.x, scale.y);
  }
}

// A shape's rings go missing, or a shape comes to need them, only through a despawn, a spawn, a full pass or
// a change of a geometry, an outline, a transform, a ring or a parent: any other frame (a pan) skips the walk
// over every shape of the board.
bool rings_may_need_repair(const core::ChangeTracker& changes) {
  if (changes.structure_changed || !changes.despawned.empty() || !changes.spawned.empty() || !changes.created.empty()) {
    return true;
  }
  for (const core::TypeId type : {core::TypeId::of<Geometry>(), core::TypeId::of<PolylineGeometry>(),
                                  core::TypeId::of<Transform>(), core::TypeId::of<DbTopRing>(),
                                  core::TypeId::of<core::Parent>()}) {
    const auto found = changes.changed_by_type.find(type);
    if (found != changes.changed_by_type.end() && !found->second.empty()) return true;
  }
  return false;
}

std::vector<Entity> overridden_shapes(const core::WorldContext& world, const core::InteractionState* interaction) {
  std::vector<Entity> entities;
  if (interaction == nullptr) return entities;
  for (const auto& [entity, transform] : interaction->transform_overrides) {
    (void)transform;
    if (world.world.has<Geometry>(entity) && world.world.has<PolylineGeometry>(entity)) entities.push_back(entity);
  }
  return entities;
}

// The entities whose outline is checked this frame: changed or shown through an override, sorted, once each.
std::vector<Entity> outline_candidates(const core::WorldContext& world, std::vector<Entity> overridden) {
  const core::EntitySet changed = world.changes.changed_entities_of<Geometry, Transform, PolylineGeometry>();
  std::vector<Entity> candidates = std::move(overridden);
  candidates.reserve(candidates.size() + changed.size());
  candidates.insert(candidates.end(), changed.begin(), changed.end());
  std::sort(candidates.begin(), candidates.end(), before);
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  return candidates;
}

Vec2 box_size(const PolylineGeometry& outline) {
  const auto bounds = core::polyline_path_extent(outline);
  if (!bounds) return {0.0f, 0.0f};
  return {bounds->max_x - bounds->min_x, bounds->max_y - bounds->min_y};
}

// Whether the outline is off its expected size: the extent less the stroke's inset on both sides.
bool outline_off_size(const Geometry& geometry, const PolylineGeometry& outline, Vec2 scale) {
  const float t = outline.thickness;
  const Vec2 inset = outline.pattern == PolylineGeometry::solid ? Vec2{t / 2, t / 2}
                                                                : outline_inset(outline.pattern, t, scale.x, scale.y);
  const Vec2 extent = core::geometry_extent(geometry);
  const Vec2 expected{extent.x - 2 * inset.x, extent.y - 2 * inset.y};
  const Vec2 actual = box_size(outline);
  return !(std::fabs(actual.x - expected.x) <= ShapeSystem::outline_tolerance) ||
         !(std::fabs(actual.y - expected.y) <= ShapeSystem::outline_tolerance);
}

struct Regeneration {
  Entity entity;
  PolylineGeometry rebuilt;
  // The outline replaced under a live override, with the committed scale, when it is to be kept.
  std::optional<ShapeSystem::CachedOutline> replaced;
};

}  // namespace

void ShapeSystem::run(core::WorldContext& world, core::InteractionState* interaction) {
  bake_layout_scales(world);
  if (!rings_checked || rings_may_need_repair(world.changes)) {
    repair_db_rings(world, interaction);
    rings_checked = true;
  }
  std::vector<Entity> overridden = overridden_shapes(world, interaction);

  // Resizes that ended: the saved outline comes back when the committed scale is still the saved one.
  for (auto entry = outline_cache.begin(); entry != outline_cache.end();) {
    const Entity entity = entry->first;
    if (override_of(interaction, entity)) {
      ++entry;
      continue;
    }
    bool restore = false;
    if (const auto transform = world.get<Transform>(entity)) {
      restore = std::fabs(transform->scale.x - entry->second.scale.x) < cached_scale_tolerance &&
                std::fabs(transform->scale.y - entry->second.scale.y) < cached_scale_tolerance;
    }
    if (restore) (void)world.insert_component(entity, std::move(entry->second.outline));
    entry = outline_cache.erase(entry);
  }

  const std::vector<Entity> candidates = outline_candidates(world, std::move(overridden));
  if (candidates.empty()) return;

  // The candidates are asked one by one rather than every shape walked: a drag changes one shape of many.
  std::vector<Regeneration> work;
  for (const Entity entity : candidates) {
    const auto geometry_found = world.get<Geometry>(entity);
    const auto transform_found = world.get<Transform>(entity);
    const auto outline_found = world.get<PolylineGeometry>(entity);
    if (!geometry_found || !transform_found || !outline_found) continue;
    const Geometry& geometry = *geometry_found;
    const Transform& transform = *transform_found;
    const PolylineGeometry& outline = *outline_found;
    if (!(outline.thickness > 0.0f)) continue;
    const auto shown = override_of(interaction, entity);
    const Vec2 scale = shown ? shown->scale : transform.scale;
    if (!outline_off_size(geometry, outline, scale)) continue;
    ShapeOutline fresh = shape_outline(geometry, outline.thickness, outline.pattern, scale.x, scale.y);
    if (fresh.empty()) continue;
    Regeneration step{entity, outline, std::nullopt};
    if (shown && !outline_cache.contains(entity)) step.replaced = CachedOutline{outline, transform.scale};
    step.rebuilt.points = std::move(fresh.points);
    step.rebuilt.handles = std::move(fresh.handles);
    step.rebuilt.joint = fresh.joint;
    step.rebuilt.generated_outline = true;
    work.push_back(std::move(step));
  }
  for (Regeneration& step : work) {
    if (step.replaced) outline_cache.emplace(step.entity, std::move(*step.replaced));
    (void)world.insert_component(step.entity, std::move(step.rebuilt));
  }
}

}  // namespace quillmere::plugins::shape
