/*
 * Shows what collaborators are dragging, resizing or editing by handle, without committing it.
 * apply_remote_previews drops expired presence, reads the remaining states, and puts their
 * transforms, sizes and handle edit into the interaction state and the world. What it inserts is
 * noted in remote_previews_, which undo_remote_previews uses after the frame to take it out again.
 * The two must therefore alternate: a second apply without an undo would discard those notes.
 * Local edits take precedence over remote ones.
 */
#include <cmath>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/renderer/host/history_actions.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/renderer/tools/select_state.hpp"

namespace quillmere::renderer {

namespace {

using nlohmann::json;

// How long a collaborator's presence lasts without news, by what they are doing.
double presence_timeout_ms(std::string_view mode) {
  // Thirty minutes for a pointer at rest, five seconds for a drag, and one second for any mode not
  // named here.
  if (mode == "cursor" || mode == "select") return 1'800'000.0;
  if (mode == "move" || mode == "resize" || mode == "rotate" || mode == "handle") return 5'000.0;
  return 1'000.0;
}

// A list of at least two elements as a pair, a non-number element counting as `fallback`.
std::optional<core::Vec2> pair_member(const json& object, const char* key, float fallback) {
  // A missing key, a non-list or a short list gives no pair at all, which lets callers tell
  // absence from a bad element. ["a", 3] with fallback 1 gives (1, 3).
  const auto found = object.find(key);
  if (found == object.end() || !found->is_array() || found->size() < 2) return std::nullopt;
  const auto element = [&](std::size_t i) {
    const json& value = (*found)[i];
    return value.is_number() ? static_cast<float>(value.get<double>()) : fallback;
  };
  return core::Vec2{element(0), element(1)};
}

struct SizePreview {
  core::Entity entity;
  float width;
  float height;
};

}  // namespace

void Host::apply_remote_previews(double now_ms) {
  remote_previews_ = RemotePreviews{};
  // Overrides alone are reason enough to continue: once the last collaborator has gone, they still
  // have to be cleared below.
  if (presence_.entries().empty() && presence_.overrides().empty()) return;

  std::unordered_map<core::Entity, core::Transform> collected;
  std::vector<core::Entity> collected_order;
  std::vector<SizePreview> sizes;
  std::optional<RemotePreviews::HandleEdit> handle_edit;
  // An entry without a readable mode counts as "cursor" and so gets the longest timeout.
  const bool removed = presence_.drop_if([now_ms](const PresenceEntry& entry) {
    std::string mode = "cursor";
    if (entry.state.is_object()) {
      if (const auto found = entry.state.find("mode"); found != entry.state.end() && found->is_string()) {
        mode = found->get<std::string>();
      }
    }
    return now_ms - entry.updated_ms > presence_timeout_ms(mode);
  });
  for (const auto& collaborator : presence_.entries()) {
    const json& state = collaborator.second.state;
    if (state.is_object()) {
      if (const auto transforms = state.find("transforms"); transforms != state.end() && transforms->is_array()) {
        for (const json& item : *transforms) {
          if (!item.is_object()) continue;
          const auto wire = core::json_fields::optional_stored_unsigned(item, "entity");
          // Ids in the state are wire ids; an element this world does not know is skipped.
          const auto entity = wire ? world.entity_for_wire_id(*wire) : std::nullopt;
          if (!entity) continue;
          core::Transform transform;
          transform.position = pair_member(item, "position", 0.0f).value_or(core::Vec2{0.0f, 0.0f});
          transform.scale = pair_member(item, "scale", 1.0f).value_or(core::Vec2{1.0f, 1.0f});
          transform.rotation = static_cast<float>(core::json_fields::optional_number(item, "rotation").value_or(0.0));
          // When two collaborators move one element, the later entry's transform wins, while the
          // element keeps its first place in the order. The separate list is needed because the
          // map has no stable order.
          if (collected.insert_or_assign(*entity, transform).second) collected_order.push_back(*entity);
          const auto width = core::json_fields::optional_number(item, "width");
          const auto height = core::json_fields::optional_number(item, "height");
          // Only a real size is a preview: zero, negative or non-finite sizes would wreck the element.
          if (width && height) {
            const float w = static_cast<float>(*width);
            const float h = static_cast<float>(*height);
            if (std::isfinite(w) && std::isfinite(h) && w > 0.0f && h > 0.0f) sizes.push_back(SizePreview{*entity, w, h});
          }
        }
      }
      if (const auto edit = state.find("handle_edit"); edit != state.end() && edit->is_object()) {
        const auto wire = core::json_fields::optional_stored_unsigned(*edit, "entity");
        const auto handle = core::json_fields::optional_stored_unsigned(*edit, "handle_id");
        const auto position = pair_member(*edit, "position", 0.0f);
        const auto entity = wire ? world.entity_for_wire_id(*wire) : std::nullopt;
        // All three parts are required, so an incomplete edit leaves an earlier collaborator's
        // intact; a complete one replaces it.
        if (entity && handle && position) {
          handle_edit = RemotePreviews::HandleEdit{*entity, static_cast<std::uint32_t>(*handle), position->x, position->y};
        }
      }
    }
  }

  // An element no longer dragged by anyone is drawn at its own place again.
  for (const auto& [entity, transform] : presence_.replace_overrides(collected)) {
    if (!collected.contains(entity) && world.world.contains(entity)) world.changes.mark_changed<core::Transform>(entity);
  }

  // A collaborator's resize is shown for this frame only: the components it changes are put back after the
  // frame, so the world and the next commit never see it.
  if (component_registry) {
    for (const SizePreview& size : sizes) {
      // Without a behaviour for the element there is nothing to carry out the resize.
      if (plugin_registry->behaviors.find(world, size.entity) == nullptr) continue;
      // The snapshot has to precede the resize, or it would hold the previewed size.
      auto before = entity_components_json(size.entity);
      core::behavior_set_size(plugin_registry->behaviors, world, size.entity, size.width, size.height, true);
      if (before) remote_previews_.resized.emplace_back(size.entity, std::move(*before));
    }
  }

  auto state = interaction.borrow_mut();
  if (removed) state->needs_redraw = true;
  bool inserted = false;
  for (const core::Entity entity : collected_order) {
    // Skipped elements are not noted either, so the undo leaves the local drag's override alone.
    if (state->transform_overrides.contains(entity)) continue;  // a local drag wins
    const core::Transform& transform = collected.at(entity);
    state->set_transform_override(entity, transform);
    remote_previews_.overrides.push_back(InsertedOverride{entity, transform});
    inserted = true;
  }
  if (inserted) state->needs_redraw = true;
  // A handle preview already present is kept and not noted, as with the transforms.
  if (handle_edit && !has_tool_state(*state, kHandleEditPreviewState)) {
    set_handle_edit_preview(*state, HandleEditPreview{handle_edit->entity, handle_edit->handle_id, {handle_edit->x, handle_edit->y}});
    remote_previews_.handle_edit = handle_edit;
  }
}

// Removes from the interaction state what is still exactly as it was inserted, then turns the
// resized elements' component differences into commands.
void Host::undo_remote_previews() {
  if (remote_previews_.overrides.empty() && !remote_previews_.handle_edit && remote_previews_.resized.empty()) return;
  // The notes are emptied before the work starts, so a repeated call returns at once.
  RemotePreviews previews = std::exchange(remote_previews_, RemotePreviews{});
  {
    // This borrow ends with the block, before any component is restored.
    auto state = interaction.borrow_mut();
    for (const InsertedOverride& inserted : previews.overrides) {
      const auto current = state->transform_override(inserted.entity);
      // An override that differs from the inserted one was set by something else during the frame
      // and must stay.
      if (current && *current == inserted.transform) state->transform_overrides.erase(inserted.entity);
    }
    if (previews.handle_edit) {
      const HandleEditPreview stored{previews.handle_edit->entity, previews.handle_edit->handle_id,
                                     {previews.handle_edit->x, previews.handle_edit->y}};
      // The same test for the handle edit: a preview with other values is left in place.
      if (const HandleEditPreview* current = handle_edit_preview(*state); current && *current == stored) {
        state->remove_tool_state(kHandleEditPreviewState);
      }
    }
  }
  if (!component_registry) return;
  for (auto& [entity, before] : previews.resized) {
    // The element may have been removed since the preview was applied.
    if (!world.world.contains(entity)) continue;
    const auto after = entity_components_json(entity);
    if (!after) continue;
    std::vector<core::WorldCommand> restore;
    std::vector<core::WorldCommand> unused;
    // Goes from the current value back to the one in the snapshot; null stands for a component the
    // snapshot lacks.
    for (const auto& [key, value] : after->items()) {
      const auto old = before.find(key);
      push_component_change(restore, unused, entity, &value, old != before.end() ? &*old : nullptr);
    }
    // The first loop cannot see components that have since disappeared, so they are brought back
    // here.
    for (const auto& [key, value] : before.items()) {
      if (!after->contains(key)) push_component_change(restore, unused, entity, nullptr, &value);
    }
    // Applied directly to the world, not through the host's apply_commands.
    for (const core::WorldCommand& command : restore) (void)core::apply_world_command(world, *component_registry, command);
  }
}

}  // namespace quillmere::renderer
