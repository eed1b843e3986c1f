/*
 * Supplies the reaction bar with values derived from the world, falling back to defaults where a
 * component or resource is absent, and performs its two shared writes. Most functions only read;
 * despawn_with_children removes entities, and apply_reaction_text_reserve combines the two
 * reserves held in the link and writes the result to the text box when it differs enough.
 */
#include "system/reaction_world.hpp"

#include <cmath>
#include <limits>

#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"

namespace quillmere::plugins::sticker {

namespace {

constexpr float lowest_reaction_zoom = 0.01f;
constexpr float reserve_tolerance = 0.1f;

}  // namespace

float current_zoom(const core::WorldContext& world) {
  float zoom = 1.0f;
  if (const auto* view = world.resource<core::ViewZoom>()) {
    zoom = view->zoom;
  } else if (const auto* hover = world.resource<renderer::HoverState>()) {
    zoom = hover->zoom;
  }
  // Keeps later divisions by the zoom finite. NaN fails the comparison and so takes the lower
  // limit as well.
  return zoom >= lowest_reaction_zoom ? zoom : lowest_reaction_zoom;
}

std::optional<ReactionFrame> sticker_reaction_frame(const core::WorldContext& world, core::Entity note,
                                                    const core::InteractionState* interaction) {
  float width = 0.0f;
  float height = 0.0f;
  {
    const auto geometry = world.get<core::Geometry>(note);
    if (!geometry || geometry->kind != core::Geometry::rect) return std::nullopt;
    width = geometry->values[0];
    height = geometry->values[1];
  }
  // Most frames drag nothing: an empty override table is not searched.
  std::optional<core::Transform> placed;
  // An override replaces the stored transform as a whole, both position and scale.
  if (interaction != nullptr && !interaction->transform_overrides.empty()) placed = interaction->transform_override(note);
  if (!placed) {
    if (const auto transform = world.get<core::Transform>(note)) placed = *transform;
  }
  if (!placed) return ReactionFrame{width, height, 0.0f, 0.0f};
  // A mirrored note has a negative scale but still a positive size: width 100 at scale -2 gives
  // 200.
  return ReactionFrame{width * std::fabs(placed->scale.x), height * std::fabs(placed->scale.y), placed->position.x,
                       placed->position.y};
}

std::vector<std::string> reaction_user_names(const core::WorldContext& world, core::Entity note,
                                             std::string_view emoji) {
  std::vector<std::string> names;
  const auto reactions = world.get<StickerReactions>(note);
  if (!reactions) return names;
  for (const StickerReaction& reaction : reactions->reactions) {
    if (reaction.emoji != emoji) continue;
    names.push_back(reaction.display_name.empty() ? reaction.user_id : reaction.display_name);
  }
  return names;
}

core::ZIndex sticker_z_index(const core::WorldContext& world, core::Entity note) {
  const auto z = world.get<core::ZIndex>(note);
  if (!z || z->layer == 255) return core::ZIndex{1, core::ZIndex::normal_layer};
  return *z;
}

std::int32_t raised_z_value(std::int32_t value, std::int32_t offset) {
  constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
  // Compared before adding, so the sum cannot overflow; the offset must not be negative. With
  // offset 10000 the limit is 2147473647, and any larger value gives the maximum.
  return value > highest - offset ? highest : value + offset;
}

void despawn_with_children(core::WorldContext& world, core::Entity entity) {
  // The children go first, while the parent they refer to still exists.
  core::despawn_children(world, entity);
  (void)world.despawn(entity);
}

float wanted_text_reserve(const StickerReactionLink& link) {
  // The reserves share the same space, so they are not added: 24 and 10 give 24.
  return std::fmax(std::fmax(link.reaction_reserve, link.author_reserve), 0.0f);
}

bool reserved_bottom_differs(float held, float wanted) { return std::fabs(held - wanted) > reserve_tolerance; }

void apply_reaction_text_reserve(core::WorldContext& world, core::Entity note) {
  float wanted = 0.0f;
  {
    // The link is read in its own scope, which ends before the text box is opened for writing.
    const auto link = world.get<StickerReactionLink>(note);
    if (!link) return;
    wanted = wanted_text_reserve(*link);
  }
  {
    auto box = world.get_mut<core::text::TextBoxContent>(note);
    // Notes without a text box stop here, as do small differences: held 12 against wanted 12.05
    // causes no new layout.
    if (!box || !reserved_bottom_differs(box->reserved_bottom, wanted)) return;
    box->reserved_bottom = wanted;
    box->layout_dirty = true;
  }
  world.changes.mark_changed<core::text::TextBoxContent>(note);
}

}  // namespace quillmere::plugins::sticker
