/*
 * Runs the selection tool's per-frame update, its shutdown and its settings, and takes component
 * snapshots of elements. An update reads the selection and the editing stack from the interaction
 * state and leaves preview items there: first the selection chrome, then the outline of a group
 * being edited. Deactivating cancels a running drag before it ends in-place editing. The snapshot
 * function needs no tool object, only the component registry and behaviours in the context.
 */
#include "quillmere/renderer/tools/select_tool.hpp"

#include <algorithm>
#include <span>
#include <array>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/edited_entities.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/renderer/tools/selection_frame.hpp"
#include "quillmere/utils/clock.hpp"

namespace quillmere::renderer {

namespace {

// Length of the Unicode White_Space character that starts (or, with `at_end`, ends) the text; 0 for none.
std::size_t white_space_length(std::string_view text, bool at_end) {
  // The entries are UTF-8 sequences and the result counts bytes: a no-break space gives 2, an
  // ideographic space 3. No entry begins or ends with another, so their order does not affect the
  // match.
  static constexpr std::array<std::string_view, 25> spaces = {
      " ",            "\t",           "\n",           "\v",           "\f",           "\r",
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
      "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
      "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
      "\xE3\x80\x80"};
  for (const std::string_view space : spaces) {
    if (at_end ? text.ends_with(space) : text.starts_with(space)) return space.size();
  }
  return 0;
}

// The innermost entity being edited in place.
std::optional<core::Entity> innermost_editing(const core::InteractionState& state) {
  if (state.editing_entities.empty()) return std::nullopt;
  return state.editing_entities.back();
}

void push_group_outline(core::ToolCallContext& context, core::Entity group) {
  // The frame around the group's members comes first. The group's own oriented bounds serve only
  // when it has no members or they give no frame, and if both fail nothing is pushed.
  std::optional<core::preview::DashedRotatedBox> outline;
  if (const auto members = group_member_entities(context.world, group)) {
    if (const auto frame = selection_frame(context, *members)) {
      outline = core::preview::DashedRotatedBox{frame->rotation, frame->rect.min_x, frame->rect.min_y,
                                                frame->rect.max_x, frame->rect.max_y};
    }
  }
  if (!outline) {
    // An override wins over the stored transform here, so the outline matches the position
    // currently shown.
    if (const auto transform = shown_transform(context.interaction, context.world, group)) {
      if (const auto bounds = core::behavior_oriented_bounds_with(context.behaviors, context.world, group, *transform)) {
        outline = core::preview::DashedRotatedBox{bounds->angle, bounds->rect.min_x, bounds->rect.min_y,
                                                  bounds->rect.max_x, bounds->rect.max_y};
      }
    }
  }
  if (outline) context.interaction.push_preview_item(*outline);
}

}  // namespace

// The result is a view into the caller's text and is valid only as long as that text. Each loop
// stops at length 0, which empty text also gives, so a string of nothing but white space ends up
// empty.
std::string_view trim_white_space(std::string_view text) {
  while (const std::size_t length = white_space_length(text, false)) text.remove_prefix(length);
  while (const std::size_t length = white_space_length(text, true)) text.remove_suffix(length);
  return text;
}

// Only the clock's address is kept, so the clock must outlive the tool.
SelectTool::SelectTool(const utils::Clock& clock) : clock_(&clock) {}

SelectTool::SelectTool() : SelectTool(utils::system_clock()) {}

core::ToolResponse SelectTool::update(core::ToolCallContext& context) {
  core::InteractionState& state = context.interaction;
  const std::optional<core::Entity> editing = innermost_editing(state);

  if (editing && parent_is_non_selectable(context.world, *editing)) {
    // An element inside a non-selectable container shows no frame while it is edited.
    if (!state.preview_items.empty()) state.clear_preview_items();
  } else if (!state.selection.empty()) {
    // The span views this copy and not the live list, so it stays valid if the selection is
    // altered while plug-ins and behaviours run.
    selection_scratch_.assign(state.selection.begin(), state.selection.end());
    const std::span<const core::Entity> selection(selection_scratch_);
    update_selection_chrome(context, selection);
  }

  // This has to follow the chrome, because rebuilding the chrome first erases preview items
  // outside a few kept kinds.
  if (editing && context.world.get<core::Group>(*editing)) push_group_outline(context, *editing);
  return core::ToolResponse{};
}

void SelectTool::deactivate(core::ToolCallContext& context) {
  if (const SelectState* running = select_state(context.interaction);
      running != nullptr && !std::holds_alternative<drag_mode::None>(running->drag_mode)) {
    // The stored state is reachable only as const, so cancel_transform gets a copy it can modify.
    SelectState state = *running;
    cancel_transform(context, state);
  }
  // Each entity has already left the editing stack when its behaviour is told that editing ended.
  while (const auto entity = context.interaction.pop_editing_entity()) {
    core::behavior_end_editing(context.behaviors, context.world, *entity);
    core::note_editing_ended(context.world, *entity);
  }
}

void SelectTool::configure(const nlohmann::json& settings) {
  // A setting that is not found keeps its current value, so a partial object changes only what it
  // names. Any string other than "lasso" switches lasso mode off.
  if (const std::string* mode = core::json_fields::string_member(settings, "selectionMode")) {
    lasso_mode_ = *mode == "lasso";
  }
  if (const std::string* user = core::json_fields::string_member(settings, "authorUserId")) author_user_id_ = *user;
  if (const std::string* name = core::json_fields::string_member(settings, "authorDisplayName")) {
    // The display name is trimmed, while the user id above is stored exactly as given.
    author_display_name_ = std::string(trim_white_space(*name));
  }
}

ComponentSnapshot snapshot_line_components(const core::ToolCallContext& context, core::Entity entity) {
  ComponentSnapshot snapshot;
  if (context.components == nullptr) return snapshot;
  std::vector<std::string> names = core::behavior_snapshot_component_types(context.behaviors, context.world, entity);
  const auto type = context.world.get<core::EntityType>(entity);
  // An element whose kind has a factory of its own name travels whole as that object, in place of the
  // components the object carries; without it the carried keys are compared themselves, so that an edit
  // still yields commands.
  const core::ComponentFactory* whole = type ? context.components->factory_for_name(type->name) : nullptr;
  const std::span<const std::string_view> carried = whole ? whole->carried_components() : std::span<const std::string_view>{};
  std::vector<std::string> taken;
  for (std::string& name : names) {
    // For a factory W that carries B and C, the names A, B, C, D become A, W, W, D, and dropping
    // repeats leaves A, W, D. The whole object thus takes the place of its first carried
    // component, and the order of the rest is kept.
    if (std::ranges::find(carried, name) != carried.end()) name = std::string(whole->name());
    if (std::find(taken.begin(), taken.end(), name) != taken.end()) continue;
    taken.push_back(name);
  }
  for (std::string& name : taken) {
    // A name for which the registry returns no JSON is left out, so the snapshot can be shorter
    // than the list of names.
    if (auto json = context.components->snapshot_component(context.world, entity, name)) {
      snapshot.emplace_back(std::move(name), std::move(*json));
    }
  }
  return snapshot;
}

}  // namespace quillmere::renderer
