#pragma once

#include <cstdint>
#include <functional>
#include <vector>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "kavelo/app/board/board_registry.hpp"
#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct WorldCommand;
struct WorldContext;
}

// What the screens and the dispatcher do to the active board. Each operation finds the active board, works
// on its engine on the UI thread and returns at once; without an active board, with a board that is not
// registered, or with ids that name nothing, it does nothing.
namespace kavelo::app {

struct AssigneeCandidate;

// The names of a board's members by user id, a resource of the board's world for the renderers that label
// people.
struct BoardMemberNames {
  static constexpr std::string_view type_path = "kavelo_app::board::BoardMemberNames";
  std::map<std::string, std::string, std::less<>> names;
};

// The members' profile pictures (user id → URL) of a board, a resource of its world for the renderers that
// show people.
struct BoardMemberAvatars {
  static constexpr std::string_view type_path = "kavelo_app::board::BoardMemberAvatars";
  std::map<std::string, std::string, std::less<>> urls;
};

void set_entities_property(UiThreadSlots& slots, std::string_view kind, std::span<const std::uint64_t> element_ids,
                           const nlohmann::json& properties);
// Adds this user's reaction to a sticky note, or takes it back when it is there, as one undoable change.
void toggle_sticker_reaction(UiThreadSlots& slots, std::uint64_t element_id, std::string_view emoji,
                             std::string_view user_id, std::string_view display_name);
// The favicon address of a web URL under the API base; none for anything but "http://" and "https://".
std::optional<std::string> favicon_url_for(std::string_view api_base, std::string_view trimmed_url);
// Sets (or, for a blank URL, removes) the link of every selected element as one undoable change.
void apply_link_favicon(UiThreadSlots& slots, std::string_view api_base, std::string_view url);
// Follows a collaborator's view; never oneself nor someone who follows this client.
void follow_user(UiThreadSlots& slots, std::string_view user_id, bool presentation);
void configure_voting(UiThreadSlots& slots, const nlohmann::json& settings);
// Selects the cells of one row (or column) of a table (the table rules hold it).
void select_table_row_or_column(UiThreadSlots& slots, std::uint64_t table_id, bool row, std::uint64_t index);
// What the tables element gives for inserting a row (or column) at a position, or at its default place;
// it may take the new cells' ids from the world.
using TableChangeCommands = std::function<std::vector<quillmere::core::WorldCommand>(
    quillmere::core::WorldContext& world, quillmere::core::Entity table, bool row, std::optional<std::uint64_t> position)>;
// Inserts a row (or column) into the table as one undoable change, with the commands the tables element
// computes; its new cells get wire ids of this client first.
void add_table_row_or_column(UiThreadSlots& slots, std::uint64_t table_id, bool row, std::optional<std::uint64_t> position,
                             const TableChangeCommands& table_change_commands);
// Merges the given cells of one table into one as one undoable change, with the commands the tables
// element computes, and selects what is left of them; a selection the element refuses changes nothing.
void merge_table_cells(quillmere::renderer::Host& host, std::span<const std::uint64_t> element_ids);
void insert_host_resource(BoardInstance& board, std::map<std::string, std::string, std::less<>> member_names);
void insert_member_avatars(BoardInstance& board, BoardMemberAvatars avatars);
// The candidates' pictures, by user id, become the task-card avatars of the board's world: cards assigned to
// a candidate with a picture show it, the others their initials. Nothing before the board's engine exists.
void publish_assignee_avatars(UiThreadSlots& slots, std::string_view board_id,
                              std::span<const AssigneeCandidate> candidates);
// The selected text of the text box being edited, or none.
std::optional<std::string> editing_selected_text(UiThreadSlots& slots);

}  // namespace kavelo::app
