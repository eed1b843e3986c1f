/*
 * Carries out single operations on a board, most of them through the active host. These return
 * without effect when no host is active, and those given element ids first resolve them to the
 * host's entities. Names and avatars go to a board instance passed in or found in the registry,
 * which need not be the active one. Following a user changes only the slots and then sends a
 * presence message.
 */
#include "kavelo/app/board/board_operations.hpp"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/active_host.hpp"
#include "kavelo/app/state/records.hpp"
#include "quillmere/client/rest/percent_encode.hpp"
#include "quillmere/core/components/sticker_reactions.hpp"
#include "quillmere/plugins/task_card/components.hpp"
#include "quillmere/renderer/host/host.hpp"

namespace kavelo::app {

namespace core = quillmere::core;
using quillmere::renderer::Host;

// Ids that do not resolve are skipped and the rest keep their order: of 7, 8 and 9 with 8 gone,
// two entities are changed. When none resolves the host is not called.
void set_entities_property(UiThreadSlots& slots, std::string_view kind, std::span<const std::uint64_t> element_ids,
                           const nlohmann::json& properties) {
  Host* host = active_host(slots);
  if (!host) return;
  std::vector<core::Entity> entities;
  entities.reserve(element_ids.size());
  for (const std::uint64_t id : element_ids) {
    if (const auto entity = host->resolve_entity_id(id)) entities.push_back(*entity);
  }
  if (entities.empty()) return;
  host->apply_plugin_property(kind, entities, properties);
}

void toggle_sticker_reaction(UiThreadSlots& slots, std::uint64_t element_id, std::string_view emoji,
                             std::string_view user_id, std::string_view display_name) {
  Host* host = active_host(slots);
  if (!host) return;
  const auto entity = host->resolve_entity_id(element_id);
  if (!entity) return;
  host->toggle_sticker_reaction(*entity, emoji, user_id, display_name);
}

std::optional<std::string> favicon_url_for(std::string_view api_base, std::string_view trimmed_url) {
  if (!trimmed_url.starts_with("http://") && !trimmed_url.starts_with("https://")) return std::nullopt;
  while (api_base.ends_with('/')) api_base.remove_suffix(1);
  std::string address(api_base);
  address += "/link/favicon?url=";
  address += quillmere::client::percent_encode(trimmed_url);
  return address;
}

// Refuses a user who is already among the followers, since the two would then follow each other.
// The presentation flag stays in the slots; the message sent carries just the target.
void follow_user(UiThreadSlots& slots, std::string_view user_id, bool presentation) {
  // Without knowing who this client is, a follow could point at oneself.
  if (slots.local_user_id.empty() || user_id.empty() || user_id == slots.local_user_id ||
      slots.followers.contains(user_id)) {
    return;
  }
  slots.follow_target = std::string(user_id);
  slots.follow_flag = presentation;
  const nlohmann::json payload = {{"follow", {{"target", std::string(user_id)}}}};
  send_board_presence(slots, payload);
}

void configure_voting(UiThreadSlots& slots, const nlohmann::json& settings) {
  if (Host* host = active_host(slots)) host->configure_plugin("voting", settings);
}

// Does nothing without a host, its component registry, a command builder or a table that resolves.
// The position is passed on as given, so a missing one is left to the builder to interpret.
void add_table_row_or_column(UiThreadSlots& slots, std::uint64_t table_id, bool row, std::optional<std::uint64_t> position,
                             const TableChangeCommands& table_change_commands) {
  Host* host = active_host(slots);
  if (!host || !host->component_registry || !table_change_commands) return;
  const auto table = host->resolve_entity_id(table_id);
  if (!table) return;
  host->apply_built_commands(
      [&](core::WorldContext& world) { return table_change_commands(world, *table, row, position); });
}

// A board without an engine drops the names; they are not kept for later.
void insert_host_resource(BoardInstance& board, std::map<std::string, std::string, std::less<>> member_names) {
  if (!board.engine) return;
  board.engine->set_board_resource(BoardMemberNames{std::move(member_names)});
}

void insert_member_avatars(BoardInstance& board, BoardMemberAvatars avatars) {
  if (!board.engine) return;
  board.engine->set_board_resource(std::move(avatars));
}

void publish_assignee_avatars(UiThreadSlots& slots, std::string_view board_id,
                              std::span<const AssigneeCandidate> candidates) {
  const auto board = slots.board_registry.find(board_id);
  // The registry can hold an entry with no board, or a board with no engine, so each step is
  // tested before the next.
  if (board == slots.board_registry.end() || !board->second || !board->second->engine) return;
  Host* host = board->second->engine.get();
  quillmere::plugins::task_card::AssigneeAvatars avatars;
  for (const AssigneeCandidate& candidate : candidates) {
    // A user id listed twice keeps the picture of its last candidate.
    avatars.by_assignee[candidate.user_id].picture_url = candidate.avatar_url;
  }
  (void)host->change_world_locally([&avatars](core::WorldContext& world) {
    // Moves the avatars out of the captured local, so only the first run of this function has
    // them.
    return quillmere::plugins::task_card::place_assignee_avatars(world, std::move(avatars));
  });
}

// Gives nothing when no entity is being edited, the host has no plugin registry or no behavior is
// found for the entity. With several entities in editing, the last one in the list is used.
std::optional<std::string> editing_selected_text(UiThreadSlots& slots) {
  Host* host = active_host(slots);
  if (!host) return std::nullopt;
  // Declared outside the block so that the entity is copied out and the interaction state is
  // released before the behavior is looked up.
  std::optional<core::Entity> editing;
  {
    const auto state = host->read_interaction();
    if (state->editing_entities.empty()) return std::nullopt;
    editing = state->editing_entities.back();
  }
  if (!host->plugin_registry) return std::nullopt;
  const auto* behavior = host->plugin_registry->behaviors.find(host->world_state(), *editing);
  if (!behavior) return std::nullopt;
  return behavior->selected_text(host->world_state(), *editing);
}

}  // namespace kavelo::app
