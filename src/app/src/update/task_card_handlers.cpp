/*
 * Turns what is chosen in a task card's menus into property changes on the card, and keeps the
 * panel's copies of the lists those menus offer. open_task_card_menu starts the first load for a
 * board, the two Loaded handlers store the answers in the shared panel state, and the pick and
 * toggle handlers read names and colours from there. Creating or deleting a label needs the
 * project id that the meta answer brings. A deletion changes the list and the card before its
 * service job is returned, while a new label enters both only once the service has answered.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_actions.hpp"
#include "kavelo/app/board/board_operations.hpp"
#include "kavelo/app/board/element_style_actions.hpp"
#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/service/action_jobs.hpp"
#include "kavelo/app/service/picture_jobs.hpp"
#include "kavelo/app/service/rest_transport.hpp"
#include "kavelo/app/view/board_list_rules.hpp"
#include "update/handlers.hpp"
#include "update/task_card_menus.hpp"

// The task-card section of the property panel: the card's own fields, the lists its menus offer (the
// project's statuses and tags, the board's members), and the editing of those statuses and tags on the
// service. The lists belong to one board at a time; answers about another board are dropped.
namespace kavelo::app {

namespace {

using nlohmann::json;

// The colour each newly opened add form starts with, until NewTaskLabelColorPicked replaces it.
constexpr std::string_view first_label_colour = "#94A3B8";

// The single way card properties leave these handlers. The object names just the fields being
// changed, and clearing a field means sending it as an empty string.
void send_card(HandlerContext& context, json properties) {
  set_task_card_property(context.state, context.slots, std::move(properties));
}

// Starting from json::array() matters: a card that loses its last tag sends an empty array, where
// a default json value would be null.
json tags_json(const std::vector<TaskLabel>& tags) {
  json array = json::array();
  for (const TaskLabel& tag : tags) array.push_back(json{{"id", tag.id}, {"label", tag.label}, {"color", tag.color}});
  return array;
}

// Gives null for an unknown id. The pointer leads into the vector itself, so it must not be kept
// across a change to that list.
const TaskLabel* find_label(const std::vector<TaskLabel>& labels, std::string_view id) {
  const auto found = std::ranges::find(labels, id, &TaskLabel::id);
  return found == labels.end() ? nullptr : &*found;
}

// "{kind}:{id}" split at its first colon.
std::optional<std::pair<std::string, std::string>> split_label_key(std::string_view key) {
  // Splitting at the first colon lets the id hold colons of its own: "status:a:b" gives "status"
  // and "a:b".
  const auto colon = key.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::pair{std::string(key.substr(0, colon)), std::string(key.substr(colon + 1))};
}

// Any kind other than "status" means the tags. The reference is to the panel's own list, so
// erasing through it changes what the menu shows.
std::vector<TaskLabel>& labels_of_kind(PropertyPanelState& panel, std::string_view kind) {
  return kind == "status" ? panel.task_statuses : panel.task_tags;
}

}  // namespace

// Date texts are refilled from the selected card on each opening, which discards an edit that was
// never applied. The three list menus share one load per board, and an unknown menu name leaves
// the state untouched.
Task open_task_card_menu(HandlerContext& context, std::string_view menu) {
  PropertyPanelState& panel = context.state.panel;
  if (menu == "tc-date") {
    if (panel.selection) {
      TaskCardFields card = read_task_card_fields(*panel.selection);
      panel.task_start_date_text = std::move(card.start_date);
      panel.task_end_date_text = std::move(card.end_date);
    }
    return Task::none();
  }
  if (menu != "tc-status" && menu != "tc-tags" && menu != "tc-assignee") return Task::none();
  panel.open_label_menu.reset();
  panel.adding_label_kind.reset();
  auto board_id = active_tab_board_id(context.state);
  if (!board_id) return Task::none();
  // The lists of this board are loaded or on their way.
  if (panel.task_meta_board_id == board_id) return Task::none();
  // The board is marked before any answer arrives, so opening a second list menu meanwhile starts
  // no second pair of jobs. The clearing below keeps the previous board's people, labels and
  // project id from being offered or used here.
  panel.task_meta_board_id = *board_id;
  panel.assignee_candidates.clear();
  panel.task_statuses.clear();
  panel.task_tags.clear();
  panel.task_project_id.reset();
  panel.task_meta_answered = false;
  const SessionState& session = context.state.session;
  std::vector<Task> jobs;
  jobs.push_back(Task::job(
      load_assignee_candidates(session.api_base, session.auth_token, *board_id, rest_transport(session.api_base))));
  jobs.push_back(Task::job(
      fetch_task_card_meta(session.api_base, session.auth_token, *board_id, rest_transport(session.api_base))));
  return Task::batch(std::move(jobs));
}

// ---- The card's fields ----

Task handle(HandlerContext& context, msg::TaskCardColorPicked&& message) {
  send_card(context, json{{"color", std::move(message.color)}});
  return Task::none();
}

// The id goes out together with the label and colour found in the loaded list. An id missing from
// that list sends nothing, but the menu closes either way.
Task handle(HandlerContext& context, msg::TaskCardStatusPicked&& message) {
  PropertyPanelState& panel = context.state.panel;
  if (const TaskLabel* status = find_label(panel.task_statuses, message.status_id)) {
    send_card(context, json{{"status", status->id}, {"statusLabel", status->label}, {"statusColor", status->color}});
  }
  panel.open_menu.reset();
  return Task::none();
}

Task handle(HandlerContext& context, msg::TaskCardStatusCleared&&) {
  send_card(context, json{{"status", ""}, {"statusLabel", ""}, {"statusColor", ""}});
  context.state.panel.open_menu.reset();
  return Task::none();
}

// Typing changes the panel's text alone; the card gets both dates together from
// TaskCardDatesApplied.
Task handle(HandlerContext& context, msg::TaskCardStartDateEdited&& message) {
  context.state.panel.task_start_date_text = std::move(message.text);
  return Task::none();
}

Task handle(HandlerContext& context, msg::TaskCardEndDateEdited&& message) {
  context.state.panel.task_end_date_text = std::move(message.text);
  return Task::none();
}

// Both texts are sent as typed, with no parsing here, and an empty one clears that date.
Task handle(HandlerContext& context, msg::TaskCardDatesApplied&&) {
  const PropertyPanelState& panel = context.state.panel;
  send_card(context, json{{"startDate", panel.task_start_date_text}, {"endDate", panel.task_end_date_text}});
  return Task::none();
}

// The texts are emptied along with the card's dates, otherwise a later apply would send the old
// ones again.
Task handle(HandlerContext& context, msg::TaskCardDatesCleared&&) {
  PropertyPanelState& panel = context.state.panel;
  panel.task_start_date_text.clear();
  panel.task_end_date_text.clear();
  send_card(context, json{{"startDate", ""}, {"endDate", ""}});
  return Task::none();
}

// Unlike a status, an assignee missing from the loaded list is still sent, with an empty name and
// colour.
Task handle(HandlerContext& context, msg::TaskCardAssigneePicked&& message) {
  PropertyPanelState& panel = context.state.panel;
  const auto found = std::ranges::find(panel.assignee_candidates, message.user_id, &AssigneeCandidate::user_id);
  const bool known = found != panel.assignee_candidates.end();
  send_card(context, json{{"assignee", message.user_id},
                          {"assigneeName", known ? found->name : std::string()},
                          {"assigneeColor", known ? found->color : std::string()}});
  panel.open_menu.reset();
  return Task::none();
}

Task handle(HandlerContext& context, msg::TaskCardAssigneeCleared&&) {
  send_card(context, json{{"assignee", ""}, {"assigneeName", ""}, {"assigneeColor", ""}});
  context.state.panel.open_menu.reset();
  return Task::none();
}

// Works on the card's own tags and sends the complete new list: with a and b on the card, toggling
// a sends b, and toggling c sends a, b, c. A carried tag is found by id on the card itself, so it
// can be removed even when the project's list lacks it. The menu stays open for further toggles.
Task handle(HandlerContext& context, msg::TaskCardTagToggled&& message) {
  const PropertyPanelState& panel = context.state.panel;
  if (!panel.selection) return Task::none();
  std::vector<TaskLabel> tags = read_task_card_fields(*panel.selection).tags;
  if (const auto carried = std::ranges::find(tags, message.tag_id, &TaskLabel::id); carried != tags.end()) {
    tags.erase(carried);
  } else if (const TaskLabel* known = find_label(panel.task_tags, message.tag_id)) {
    tags.push_back(*known);
  }
  send_card(context, json{{"tags", tags_json(tags)}});
  return Task::none();
}

// ---- The lists ----

Task handle(HandlerContext& context, msg::AssigneeCandidatesLoaded&& message) {
  if (active_tab_board_id(context.state) != message.board_id) return Task::none();
  publish_assignee_avatars(context.slots, message.board_id, message.candidates);
  BoardScreenState& board = context.state.board;
  std::vector<Task> fetches;
  for (const AssigneeCandidate& candidate : message.candidates) {
    if (!candidate.avatar_url) continue;
    const std::string& url = *candidate.avatar_url;
    // A picture already held or on its way is not fetched again. Entering the address before the
    // next candidate is looked at means two members with the same address cause one fetch; the
    // tick's participant pictures use the same two collections.
    if (board.avatar_images.contains(url) || board.avatar_requests.contains(url)) continue;
    board.avatar_requests.insert(url);
    fetches.push_back(Task::job(fetch_avatar(url, cached_picture_fetcher())));
  }
  // The move comes last because the loop above still reads the candidates and refers to their
  // addresses.
  context.state.panel.assignee_candidates = std::move(message.candidates);
  return Task::batch(std::move(fetches));
}

Task handle(HandlerContext& context, msg::TaskCardMetaLoaded&& message) {
  if (active_tab_board_id(context.state) != message.board_id) return Task::none();
  PropertyPanelState& panel = context.state.panel;
  // No meta: a board of no project, or a failed call; either way nothing is coming, and the popup says so.
  panel.task_meta_answered = true;
  // Without meta the lists and the project id stay as they are; only the answered flag changes.
  if (!message.meta) return Task::none();
  panel.task_project_id = std::move(message.meta->project_id);
  panel.task_statuses = std::move(message.meta->statuses);
  panel.task_tags = std::move(message.meta->tags);
  return Task::none();
}

// ---- Editing the statuses and tags ----

Task handle(HandlerContext& context, msg::TaskLabelMenuToggled&& message) {
  PropertyPanelState& panel = context.state.panel;
  if (panel.open_label_menu == message.key) {
    panel.open_label_menu.reset();
    return Task::none();
  }
  // Cleared first so that a key matching no label leaves an empty field, not the name of the label
  // opened before.
  panel.label_name_text.clear();
  if (const auto key = split_label_key(message.key)) {
    if (const TaskLabel* label = find_label(labels_of_kind(panel, key->first), key->second)) {
      panel.label_name_text = label->label;
    }
  }
  // The key is moved only here, after the comparison and the lookup have read it.
  panel.open_label_menu = std::move(message.key);
  panel.adding_label_kind.reset();
  return Task::none();
}

Task handle(HandlerContext& context, msg::TaskLabelNameEdited&& message) {
  context.state.panel.label_name_text = std::move(message.text);
  return Task::none();
}

// Passes a name and no colour, as TaskLabelRecolored passes a colour and no name. Neither message
// says which label is meant, so apply_task_label_change has to take that from the state.
Task handle(HandlerContext& context, msg::TaskLabelRenamed&&) {
  std::string name(trim_unicode_space(context.state.panel.label_name_text));
  return apply_task_label_change(context.state, context.slots, std::move(name), std::nullopt);
}

Task handle(HandlerContext& context, msg::TaskLabelRecolored&& message) {
  return apply_task_label_change(context.state, context.slots, std::nullopt, std::move(message.color));
}

Task handle(HandlerContext& context, msg::TaskLabelDeleted&&) {
  PropertyPanelState& panel = context.state.panel;
  // Taking the key out closes the menu even when the checks below end the handler early.
  const std::optional<std::string> open = std::exchange(panel.open_label_menu, std::nullopt);
  if (!open) return Task::none();
  const auto key = split_label_key(*open);
  if (!key || !panel.task_project_id) return Task::none();
  const auto& [kind, id] = *key;
  std::erase_if(labels_of_kind(panel, kind), [&](const TaskLabel& label) { return label.id == id; });
  // The selected card is changed only if it carries the deleted label: its status is cleared when
  // the ids match, and its tags are sent again when at least one was erased.
  if (panel.selection) {
    TaskCardFields card = read_task_card_fields(*panel.selection);
    if (kind == "status") {
      if (card.status == id) send_card(context, json{{"status", ""}, {"statusLabel", ""}, {"statusColor", ""}});
    } else if (std::erase_if(card.tags, [&](const TaskLabel& tag) { return tag.id == id; }) > 0) {
      send_card(context, json{{"tags", tags_json(card.tags)}});
    }
  }
  const SessionState& session = context.state.session;
  return Task::job(delete_task_label(session.api_base, session.auth_token, *panel.task_project_id, kind, id,
                                     rest_transport(session.api_base)));
}

Task handle(HandlerContext& context, msg::TaskLabelAddStarted&& message) {
  PropertyPanelState& panel = context.state.panel;
  panel.adding_label_kind = std::move(message.kind);
  panel.new_label_name_text.clear();
  panel.new_label_color = first_label_colour;
  panel.open_label_menu.reset();
  return Task::none();
}

// The typed name and colour may stay behind, since TaskLabelAddStarted resets both before the form
// shows again.
Task handle(HandlerContext& context, msg::TaskLabelAddCancelled&&) {
  context.state.panel.adding_label_kind.reset();
  return Task::none();
}

Task handle(HandlerContext& context, msg::NewTaskLabelNameEdited&& message) {
  context.state.panel.new_label_name_text = std::move(message.text);
  return Task::none();
}

Task handle(HandlerContext& context, msg::NewTaskLabelColorPicked&& message) {
  context.state.panel.new_label_color = std::move(message.color);
  return Task::none();
}

Task handle(HandlerContext& context, msg::TaskLabelAddSubmitted&& message) {
  PropertyPanelState& panel = context.state.panel;
  std::string name(trim_unicode_space(panel.new_label_name_text));
  // A name of spaces alone trims to nothing and is refused like an empty one. Returning before the
  // resets keeps the form open with its text.
  if (!panel.task_project_id || name.empty()) return Task::none();
  panel.adding_label_kind.reset();
  panel.new_label_name_text.clear();
  const SessionState& session = context.state.session;
  // The label is not added to the list here, because its id comes with the service's answer in
  // TaskLabelCreated.
  return Task::job(create_task_label(session.api_base, session.auth_token, *panel.task_project_id,
                                     std::move(message.kind), std::move(name), panel.new_label_color,
                                     rest_transport(session.api_base)));
}

// A created label is put on the card at once: a status replaces the current one, a tag joins those
// already there. Without a label nothing is added, but the lists are requested again in both
// cases.
Task handle(HandlerContext& context, msg::TaskLabelCreated&& message) {
  PropertyPanelState& panel = context.state.panel;
  if (message.label) {
    const TaskLabel& label = *message.label;
    if (message.kind == "status") {
      panel.task_statuses.push_back(label);
      send_card(context, json{{"status", label.id}, {"statusLabel", label.label}, {"statusColor", label.color}});
    } else {
      panel.task_tags.push_back(label);
      if (panel.selection) {
        std::vector<TaskLabel> tags = read_task_card_fields(*panel.selection).tags;
        tags.push_back(label);
        send_card(context, json{{"tags", tags_json(tags)}});
      }
    }
  }
  return load_task_card_meta(context.state);
}

// Requests the lists anew instead of patching the panel's copies.
Task handle(HandlerContext& context, msg::TaskLabelsChanged&&) { return load_task_card_meta(context.state); }

}  // namespace kavelo::app
