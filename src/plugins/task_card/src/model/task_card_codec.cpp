/*
 * Turns a card's JSON into a TaskCardRecord and a card back into JSON, without touching a world.
 * Reading goes through small helpers that give "absent" for a missing or unusable value, so each
 * field picks its own fallback and no input makes the read fail. The fields are read first,
 * because the height of a blank title is worked out from the font size and rows they give. Writing
 * puts null for absent values, which the reader takes as absent again.
 */
#include "model/task_card_codec.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/task_card_measures.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::task_card {

namespace {

using core::json_member;
using nlohmann::json;

// A null pointer stands for a missing key or array item, so a missing value and an unusable one
// end in the same fallback.
std::optional<float> card_number(const json* value) {
  if (value == nullptr) return std::nullopt;
  return core::finite_f32_from_json(*value);
}

float card_number_or(const json* value, float fallback) { return card_number(value).value_or(fallback); }

// The pointer leads into the array and is valid only while the JSON lives; past the end it is
// null, so short arrays need no check by the caller.
const json* card_item(const json& array, std::size_t index) { return index < array.size() ? &array[index] : nullptr; }

std::vector<std::string> read_tag_ids(const json& component) {
  std::vector<std::string> ids;
  const json* items = core::json_fields::array_member(component, "tagIds");
  if (items == nullptr) return ids;
  for (const json& item : *items) {
    // Items of another type are skipped and the rest keep their order; duplicates stay.
    if (item.is_string()) ids.push_back(item.get<std::string>());
  }
  return ids;
}

std::vector<TaskLabel> read_tags(const json& component) {
  const json* items = core::json_fields::array_member(component, "tags");
  return items == nullptr ? std::vector<TaskLabel>{} : read_task_labels(*items);
}

// "position" as an array wins over "x" and "y", even an empty one; a missing or unusable item is 0.
core::Vec2 read_card_position(const json& component) {
  // For example, "position" [7] beside "x" 3 and "y" 4 gives (7, 0): the two forms are never
  // mixed.
  if (const json* position = core::json_fields::array_member(component, "position")) {
    return {card_number_or(card_item(*position, 0), 0.0f), card_number_or(card_item(*position, 1), 0.0f)};
  }
  return {card_number_or(json_member(component, "x"), 0.0f), card_number_or(json_member(component, "y"), 0.0f)};
}

core::Transform read_card_placement(const json& component) {
  core::Transform placement;
  placement.position = read_card_position(component);
  placement.rotation = card_number_or(json_member(component, "rotation"), 0.0f);
  // Only an array: a plain number is no scale.
  if (const json* scale = core::json_fields::array_member(component, "scale")) {
    // Each missing item falls back to 1, not 0, so [2] gives (2, 1) and the card does not collapse
    // on one axis.
    placement.scale = {card_number_or(card_item(*scale, 0), 1.0f), card_number_or(card_item(*scale, 1), 1.0f)};
  }
  return placement;
}

// An integer's low 32 bits as a signed value; a number with a fraction (2.0 included) counts as absent.
std::int32_t read_card_z_index(const json& component) {
  const json* value = json_member(component, "zIndex");
  if (value == nullptr || !value->is_number_integer()) return 0;
  // Unsigned values are fetched as such, since one above the signed 64-bit range would not fit the
  // other branch. The casts then wrap instead of clamping: -1 stays -1, 4294967297 becomes 1 and
  // 2147483648 becomes -2147483648.
  const std::uint64_t bits = value->is_number_unsigned() ? value->get<std::uint64_t>()
                                                         : static_cast<std::uint64_t>(value->get<std::int64_t>());
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

// The width must be settled before the title font size, which is derived from it: a width of 400
// without a "titleFontSize" stores 20.
TaskCard read_card_fields(const json& component) {
  TaskCard card;
  // An empty title is kept as it is, while the other texts below treat an empty string as absent.
  card.title = core::json_fields::string_or(component, "title", "");
  card.color = core::json_fields::non_empty_string(component, "color").value_or(std::string(default_card_color));
  const auto width = card_number(json_member(component, "width"));
  const auto height = card_number(json_member(component, "height"));
  // If either one is missing, both keep the defaults of TaskCard.
  if (width && height) {
    card.width = *width;
    card.height = *height;
  }
  card.tag_ids = read_tag_ids(component);
  card.status = core::json_fields::non_empty_string(component, "status");
  card.status_label = core::json_fields::non_empty_string(component, "statusLabel");
  card.status_color = core::json_fields::non_empty_string(component, "statusColor");
  card.assignee = core::json_fields::non_empty_string(component, "assignee");
  card.assignee_name = core::json_fields::non_empty_string(component, "assigneeName");
  card.assignee_color = core::json_fields::non_empty_string(component, "assigneeColor");
  card.tags = read_tags(component);
  card.start_date = core::json_fields::non_empty_string(component, "startDate");
  card.end_date = core::json_fields::non_empty_string(component, "endDate");
  card.collapsed_height = card_number(json_member(component, "collapsedHeight"));
  // The derived size is stored: from here on the card keeps it whatever its width becomes.
  card.title_font_size =
      effective_title_font_size(card_number_or(json_member(component, "titleFontSize"), 0.0f), card.width);
  return card;
}

// Keeps the key in the object even without a value, so the written form has the same keys for each
// card.
json optional_text_json(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

json tag_json(const TaskLabel& tag) { return json{{"id", tag.id}, {"label", tag.label}, {"color", tag.color}}; }

}  // namespace

std::vector<TaskLabel> read_task_labels(const json& value) {
  std::vector<TaskLabel> labels;
  if (!value.is_array()) return labels;
  for (const json& item : value) {
    auto id = core::json_fields::non_empty_string(item, "id");
    auto label = core::json_fields::non_empty_string(item, "label");
    // A tag lacking either text is dropped whole; the ones after it are still read.
    if (!id || !label) continue;
    auto color = core::json_fields::non_empty_string(item, "color");
    labels.push_back(TaskLabel{std::move(*id), std::move(*label),
                               color ? std::move(*color) : std::string(default_label_color)});
  }
  return labels;
}

// The text height is 0, so the natural height counts one base unit in its place. With a font size
// of 20 and no rows, the padding is 1.6 and the height 20 + 3.2 + 28 = 51.2; a meta row adds 28
// and tags add 26.
float blank_title_height(const TaskCard& card) {
  const TaskCardMeasures m = task_card_measures(card);
  const float padding = std::max(0.08f * m.font_size, 1.0f);
  return task_card_natural_height(m.font_size, 0.0f, padding, m.meta_row, m.tag_row);
}

TaskCardRecord read_task_card_record(const json& component) {
  TaskCardRecord record;
  record.card = read_card_fields(component);
  // This overrides even a "height" given in the JSON. A pinned card keeps the height it was read
  // with.
  if (utils::is_blank(record.card.title) && !record.card.collapsed_height) {
    record.card.height = blank_title_height(record.card);
  }
  record.placement = read_card_placement(component);
  record.z_index = read_card_z_index(component);
  return record;
}

// The title comes from the argument, not from card.title, which may be older than the text in the
// title box.
json write_task_card(const TaskCard& card, std::string_view title, const core::Transform& transform,
                     std::int32_t z_index) {
  json out = json::object();
  out["type"] = std::string(TaskCard::registry_key);
  out["title"] = std::string(title);
  out["color"] = card.color;
  out["width"] = core::f32_to_json(card.width);
  out["height"] = core::f32_to_json(card.height);
  out["x"] = core::f32_to_json(transform.position.x);
  out["y"] = core::f32_to_json(transform.position.y);
  out["status"] = optional_text_json(card.status);
  out["statusLabel"] = optional_text_json(card.status_label);
  out["statusColor"] = optional_text_json(card.status_color);
  out["assignee"] = optional_text_json(card.assignee);
  out["assigneeName"] = optional_text_json(card.assignee_name);
  out["assigneeColor"] = optional_text_json(card.assignee_color);
  out["tagIds"] = card.tag_ids;
  json tags = json::array();
  for (const TaskLabel& tag : card.tags) tags.push_back(tag_json(tag));
  out["tags"] = std::move(tags);
  out["startDate"] = optional_text_json(card.start_date);
  out["endDate"] = optional_text_json(card.end_date);
  out["collapsedHeight"] = card.collapsed_height ? core::f32_to_json(*card.collapsed_height) : json(nullptr);
  // The stored size is written, not the effective one, so a value of 0.5 or less is derived from
  // the width again on the next read.
  out["titleFontSize"] = core::f32_to_json(card.title_font_size);
  core::write_turn_scale_and_stacking(out, transform, z_index);
  return out;
}

}  // namespace quillmere::plugins::task_card
