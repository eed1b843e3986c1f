#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/task_card/components.hpp"

// The "task-card" JSON form, read and written without a world. Every key is optional and a value of the
// wrong JSON type counts as absent; numbers become 32-bit floats, and one that no finite float holds
// (1e39) counts as absent too, so no infinity reaches a size or a position.
namespace quillmere::plugins::task_card {

// Everything a "task-card" object asks for.
struct TaskCardRecord {
  TaskCard card;
  core::Transform placement;  // used only for an entity without a Transform
  std::int32_t z_index = 0;
};

// Tags from a JSON value: the objects of an array with a non-empty "id" and "label", each with its
// non-empty "color" or the default label colour. Any other value gives no tags.
std::vector<TaskLabel> read_task_labels(const nlohmann::json& value);

// The natural height of a card whose title has no text, as a card just read has no title box yet:
// padding max(0.08·fs, 1).
float blank_title_height(const TaskCard& card);

// The fields, the placement and the stacking of one object. "width" and "height" are used only as a pair;
// a blank title without "collapsedHeight" takes blank_title_height.
TaskCardRecord read_task_card_record(const nlohmann::json& component);

// The object of a card: `title` is the text written as "title" (the title box's, when it has one).
nlohmann::json write_task_card(const TaskCard& card, std::string_view title, const core::Transform& transform,
                               std::int32_t z_index);

}  // namespace quillmere::plugins::task_card
