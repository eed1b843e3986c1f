#include "quillmere/plugins/voting/system/voting_system.hpp"

#include <algorithm>
#include <bit>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "geometry/vote_badge_geometry.hpp"
#include "model/vote_badge_style.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/button.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/plugins/plugin_settings.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "system/vote_signatures.hpp"

namespace quillmere::plugins::voting {
namespace {

using core::Entity;

constexpr std::string_view settings_name = "voting";
constexpr std::string_view vote_action = "vote_cast";
constexpr float min_zoom = 0.01f;
constexpr std::int32_t badge_z_index = 60;

// The camera zoom of this frame, else the one pointer input last saw, else 1; a zoom that was read is held
// at 0.01 or more (a NaN too), so that the badge's size stays finite.
float frame_zoom(const core::WorldContext& world) {
  std::optional<float> zoom;
  if (const auto* camera = world.resource<core::ViewZoom>()) {
    zoom = camera->zoom;
  } else if (const auto* hover = world.resource<renderer::HoverState>()) {
    zoom = hover->zoom;
  }
  if (!zoom) return 1.0f;
  return *zoom >= min_zoom ? *zoom : min_zoom;
}

// Stands for no entity: a generation is never 0.
constexpr Entity no_candidate{0, 0};

// The entity a candidate id names: its wire id's entity, else the id read as a local entity. Local entities
// are taken only when they are board elements, so that another user's voting state cannot put a badge and a
// click action on a helper entity (a label, a handle, another badge). Returned by value without an optional:
// this runs for every candidate of every frame.
Entity resolve_candidate(const core::WorldContext& world, std::uint64_t id) {
  if (const auto mapped = world.entity_for_wire_id(id)) return *mapped;
  const auto local = Entity::from_bits(id);
  if (local && world.world.has<core::ElementMarker>(*local)) return *local;
  return no_candidate;
}

// Changes the entity's component in place when it still carries one, and records the change.
template <typename T, typename Change>
void patch(core::WorldContext& world, Entity entity, Change&& change) {
  if (auto value = world.get_mut<T>(entity)) {
    std::forward<Change>(change)(*value);
    world.changes.mark_changed<T>(entity);
  }
}

Entity spawn_badge(core::WorldContext& world, const BadgeGeometry& geometry, const BadgeStyle& style,
                   std::uint64_t candidate_id) {
  const Entity badge = world.spawn();
  ++world.change_counter;
  (void)world.world.insert(badge, core::Transform{.position = geometry.position});
  (void)world.world.insert(badge, geometry.geometry);
  (void)world.world.insert(badge, core::Fill::solid_color(style.fill));
  (void)world.world.insert(badge, geometry.stroke);
  (void)world.world.insert(badge, geometry.shadow);
  (void)world.world.insert(badge, geometry.bounds);
  (void)world.world.insert(badge, core::NonSelectable{});
  (void)world.world.insert(badge, core::ButtonMarker{});
  (void)world.world.insert(badge, core::ZIndex{badge_z_index, core::ZIndex::overlay_layer});
  if (style.clickable) {
    (void)world.world.insert(
        badge, core::ClickAction{std::string(vote_action), nlohmann::json{{"candidate", std::to_string(candidate_id)}}});
  }
  // One created mark stands for every component inserted above.
  world.changes.mark_created(badge);
  return badge;
}

Entity spawn_label(core::WorldContext& world, Entity badge, const BadgeStyle& style, float zoom) {
  const LabelGeometry geometry = label_geometry(style.text, zoom);
  core::text::TextContent content(style.text, geometry.font_size);
  content.color = style.text_color;
  content.z = 0.0f;
  const Entity label = world.spawn();
  ++world.change_counter;
  (void)world.world.insert(label, core::Parent{badge});
  (void)world.world.insert(label, core::NonSelectable{});
  (void)world.world.insert(label, core::Transform{.position = geometry.position});
  (void)world.world.insert(label, std::move(content));
  (void)world.world.insert(label, geometry.bounds);
  (void)world.world.insert(label, core::LocalZ{1});
  world.changes.mark_created(label);
  return label;
}

}  // namespace

void VotingSystem::run(core::WorldContext& world, core::InteractionState* /*interaction*/) {
  refresh_view(world);
  if (!view.active && !view.ended) {
    if (structure_signature) {
      despawn_badges(world);
      structure_signature.reset();
      layout_signature = 0;
    }
    return;
  }

  const float zoom = frame_zoom(world);
  collect_anchors(world);
  std::uint32_t highest = 0;
  if (view.ended) {
    for (const VoteAnchor& anchor : anchors) highest = std::max(highest, anchor.count);
  }

  const auto [structure_sum, layout_sum] = anchor_hash_sums();
  const std::uint64_t structure = structure_signature_of(structure_sum, view.can_vote(), view.ended, highest);
  const std::uint64_t layout = layout_signature_of(layout_sum, zoom);

  if (structure_signature == structure) {
    if (layout_signature == layout) return;
    layout_signature = layout;
    update_badges_in_place(world, zoom);
    return;
  }
  structure_signature = structure;
  layout_signature = layout;
  despawn_badges(world);
  rebuild_badges(world, zoom, highest);
}

void VotingSystem::refresh_view(const core::WorldContext& world) {
  const auto* settings = world.resource<core::PluginSettings>();
  if (settings == nullptr || last_settings_revision == settings->version) return;
  last_settings_revision = settings->version;
  view = parse_voting_view(settings->get(settings_name));
  list_counts();
}

// By the id as listed: of two ids of one entity the first, which the entity is taken for, gives the count.
void VotingSystem::list_counts() {
  listed_counts_.clear();
  listed_counts_.reserve(view.candidate_ids.size());
  for (const std::uint64_t id : view.candidate_ids) {
    const auto counted = view.counts.find(id);
    listed_counts_.push_back(counted == view.counts.end() ? 0 : counted->second);
  }
}

std::pair<std::uint64_t, std::uint64_t> VotingSystem::anchor_hash_sums() {
  anchor_hashes_.resize(anchors.size());
  std::uint64_t structure_sum = 0;
  std::uint64_t layout_sum = 0;
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    const VoteAnchor& anchor = anchors[i];
    AnchorHashes& hashes = anchor_hashes_[i];
    const std::uint64_t candidate = anchor.candidate.to_bits();
    const bool same_candidate = hashes.valid && hashes.candidate == candidate;
    if (!same_candidate || hashes.count != anchor.count) {
      hashes.count = anchor.count;
      hashes.structure = anchor_structure_hash(anchor.candidate, anchor.count);
    }
    // The same corner, bit for bit, needs no rounding to know that its quarter units stayed.
    const std::uint64_t corner = (std::uint64_t{std::bit_cast<std::uint32_t>(anchor.x)} << 32) |
                                 std::bit_cast<std::uint32_t>(anchor.y);
    if (!same_candidate || hashes.corner != corner) {
      const std::int64_t quarter_x = quarter_units(anchor.x);
      const std::int64_t quarter_y = quarter_units(anchor.y);
      if (!same_candidate || hashes.quarter_x != quarter_x || hashes.quarter_y != quarter_y) {
        hashes.quarter_x = quarter_x;
        hashes.quarter_y = quarter_y;
        hashes.layout = anchor_layout_hash(anchor.candidate, quarter_x, quarter_y);
      }
      hashes.corner = corner;
    }
    hashes.valid = true;
    hashes.candidate = candidate;
    structure_sum += hashes.structure;
    layout_sum += hashes.layout;
  }
  return {structure_sum, layout_sum};
}

void VotingSystem::collect_anchors(const core::WorldContext& world) {
  anchors.clear();
  // The view is a public field: one set from outside has no counts listed for it yet.
  if (listed_counts_.size() != view.candidate_ids.size()) list_counts();
  const bool can_vote = view.can_vote();
  const std::size_t listed = view.candidate_ids.size();
  resolved_.resize(listed);
  repeated_.resize(listed);
  // While the positions so far resolve as in the frame before, so do their repeats, and `seen` is not needed:
  // it is filled from the remembered positions at the first one that differs.
  bool as_before = remembered_ > 0;
  if (!as_before) seen.clear();
  for (std::size_t position = 0; position < listed; ++position) {
    const Entity candidate = resolve_candidate(world, view.candidate_ids[position]);
    if (as_before && (position >= remembered_ || resolved_[position] != candidate)) {
      as_before = false;
      seen.clear();
      for (std::size_t earlier = 0; earlier < position; ++earlier) {
        if (resolved_[earlier] != no_candidate && repeated_[earlier] == 0) seen.insert(resolved_[earlier]);
      }
    }
    bool repeated = as_before ? repeated_[position] != 0 : false;
    if (!as_before && candidate != no_candidate) repeated = !seen.insert(candidate).second;
    resolved_[position] = candidate;
    repeated_[position] = repeated ? 1 : 0;
    if (candidate == no_candidate || repeated) continue;

    const std::uint32_t count = listed_counts_[position];
    if (count == 0 && !can_vote && view.active) continue;
    const auto bounds = world.get<core::BoundingBox>(candidate);
    if (!bounds) continue;
    core::Transform placement;
    if (const auto transform = world.get<core::Transform>(candidate)) placement = *transform;
    const core::Rect box = core::transformed_aabb(*bounds, placement);
    anchors.push_back(VoteAnchor{candidate, box.max_x, box.min_y, count});
  }
  remembered_ = listed;
}

void VotingSystem::update_badges_in_place(core::WorldContext& world, float zoom) {
  for (const VoteAnchor& anchor : anchors) {
    const auto found = badges.find(anchor.candidate);
    if (found == badges.end()) continue;
    const auto [badge, label] = found->second;
    const BadgeGeometry geometry = badge_geometry({anchor.x, anchor.y}, zoom);
    patch<core::Transform>(world, badge, [&](core::Transform& t) { t.position = geometry.position; });
    patch<core::Geometry>(world, badge, [&](core::Geometry& g) { g = geometry.geometry; });
    patch<core::Stroke>(world, badge, [&](core::Stroke& s) { s = geometry.stroke; });
    patch<core::Shadow>(world, badge, [&](core::Shadow& s) { s = geometry.shadow; });
    patch<core::BoundingBox>(world, badge, [&](core::BoundingBox& b) { b = geometry.bounds; });

    std::optional<LabelGeometry> placed;
    patch<core::text::TextContent>(world, label, [&](core::text::TextContent& content) {
      placed = label_geometry(content.text, zoom);
      content.font_size = placed->font_size;
    });
    if (!placed) continue;
    patch<core::Transform>(world, label, [&](core::Transform& t) { t.position = placed->position; });
    patch<core::BoundingBox>(world, label, [&](core::BoundingBox& b) { b = placed->bounds; });
  }
}

void VotingSystem::rebuild_badges(core::WorldContext& world, float zoom, std::uint32_t highest) {
  const bool can_vote = view.can_vote();
  for (const VoteAnchor& anchor : anchors) {
    const BadgeStyle style = badge_style(view.ended, can_vote, anchor.count, highest);
    const BadgeGeometry geometry = badge_geometry({anchor.x, anchor.y}, zoom);
    const Entity badge = spawn_badge(world, geometry, style, world.wire_id(anchor.candidate));
    const Entity label = spawn_label(world, badge, style, zoom);
    badges.insert_or_assign(anchor.candidate, VoteBadge{badge, label});
  }
}

void VotingSystem::despawn_badges(core::WorldContext& world) {
  for (const auto& [candidate, badge] : std::exchange(badges, {})) {
    // Either may be gone already (the world was cleared); that is no error here.
    (void)world.despawn(badge.label);
    (void)world.despawn(badge.badge);
  }
}

}  // namespace quillmere::plugins::voting
