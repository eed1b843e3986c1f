#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::plugins::task_card {

// The element kind of a task card.
inline constexpr std::string_view task_card_kind = "task-card";

// The colour of a card that names none, and of one whose colour is given as "".
inline constexpr std::string_view default_card_color = "#4C6FFF";
// The colour of a tag or status whose source gives none or an empty one.
inline constexpr std::string_view default_label_color = "#64748B";

std::string task_card_default_color();

// One status or tag: id and label are never empty where a reader made the record.
struct TaskLabel {
  std::string id;
  std::string label;
  std::string color = std::string(default_label_color);

  friend bool operator==(const TaskLabel&, const TaskLabel&) = default;
};

// The data of one task card (registry key "task-card"). The card is centred on its Transform position.
// Sizes in world units. Optional texts are absent rather than empty: every reader turns "" into none.
// tag_ids and tags are independent lists; only tags decide whether the card shows a tag row.
struct TaskCard {
  static constexpr std::string_view type_path = "quillmere_plugin_task_card::components::TaskCard";
  static constexpr std::string_view registry_key = "task-card";

  static constexpr float default_width = 340.0f;
  static constexpr float default_height = 168.0f;

  std::string title;  // may be empty; "\n" separates lines
  std::string color = std::string(default_card_color);
  std::optional<std::string> status;  // id of a project status
  std::optional<std::string> status_label;
  std::optional<std::string> status_color;
  std::optional<std::string> assignee;  // id of the assignee
  std::optional<std::string> assignee_name;
  std::optional<std::string> assignee_color;
  std::vector<std::string> tag_ids;
  std::vector<TaskLabel> tags;  // in display order
  std::optional<std::string> start_date;  // kept in the form it was given in
  std::optional<std::string> end_date;
  float width = default_width;
  float height = default_height;  // kept up to date by fit_task_card_height
  std::optional<float> collapsed_height;  // a height pinned by the user; none: the height follows the content
  float title_font_size = 0.0f;  // 0.5 or less: derived from the width

  // Whether the card shows its meta row: a status, an assignee or a date is present. The display labels
  // and colours alone do not count.
  bool has_meta_row() const;

  friend bool operator==(const TaskCard&, const TaskCard&) = default;
};

// Marks a child entity that draws one part of a card. At most one child exists per (card, part); a child
// is never itself a card.
struct TaskCardOwned {
  static constexpr std::string_view type_path = "quillmere_plugin_task_card::components::TaskCardOwned";

  core::Entity card;
  std::uint8_t part = 0;  // which part of the card it draws; the codes belong to the renderer

  friend bool operator==(const TaskCardOwned&, const TaskCardOwned&) = default;
};

// What the board knows of one possible assignee's picture.
struct AssigneeAvatar {
  std::optional<std::string> picture_url;  // none or "": the card shows the initials

  friend bool operator==(const AssigneeAvatar&, const AssigneeAvatar&) = default;
};

// A world resource the application places in a board's world: the board members' pictures by user id, the
// id a card names as its assignee. Cards read it afresh on every pass; a card whose assignee has a picture
// here shows the picture in place of the initials.
struct AssigneeAvatars {
  static constexpr std::string_view type_path = "quillmere_plugin_task_card::components::AssigneeAvatars";

  std::map<std::string, AssigneeAvatar, std::less<>> by_assignee;

  // The non-empty picture URL recorded for the assignee, or none.
  const std::string* picture_url(std::string_view assignee) const;

  friend bool operator==(const AssigneeAvatars&, const AssigneeAvatars&) = default;
};

// Stores the pictures as the world's AssigneeAvatars and records a TaskCard change on every card whose
// assignee's picture they change, so that those cards' next pass shows it. Pictures equal to the stored
// ones change nothing. Answers whether anything changed.
bool place_assignee_avatars(core::WorldContext& world, AssigneeAvatars avatars);

}  // namespace quillmere::plugins::task_card
