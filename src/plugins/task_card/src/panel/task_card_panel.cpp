/*
 * Turns a card into the JSON its property panels show and applies their JSON changes back to
 * cards. Reading joins the TaskCard fields with the title box's settings under "text". Writing
 * goes key by key over the record through small helpers that each answer whether their key
 * applied. Those answers decide whether the change is recorded, the title pushed into the box and
 * the height refitted, in that order. A change may hold any subset of the keys.
 */
#include "panel/task_card_panel.hpp"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "model/task_card_codec.hpp"
#include "model/task_card_model.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/text/model/plain_text.hpp"
#include "quillmere/plugins/text/panel/text_box_properties.hpp"

namespace quillmere::plugins::task_card {

namespace {

using nlohmann::json;

// An absent text becomes null rather than a missing key, so the card fields have the same keys for
// every card.
json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

json point_json(float x, float y) { return json{{"x", core::f32_to_json(x)}, {"y", core::f32_to_json(y)}}; }

json card_fields(const TaskCard& card) {
  json tags = json::array();
  for (const TaskLabel& tag : card.tags) tags.push_back(json{{"id", tag.id}, {"label", tag.label}, {"color", tag.color}});
  return json{{"title", card.title},
              {"color", card.color},
              {"status", optional_text(card.status)},
              {"statusLabel", optional_text(card.status_label)},
              {"statusColor", optional_text(card.status_color)},
              {"assignee", optional_text(card.assignee)},
              {"assigneeName", optional_text(card.assignee_name)},
              {"assigneeColor", optional_text(card.assignee_color)},
              {"tagIds", card.tag_ids},
              {"tags", std::move(tags)},
              {"startDate", optional_text(card.start_date)},
              {"endDate", optional_text(card.end_date)}};
}

// The panels read the box's settings only; font metrics would need the font store, which they do not use here.
std::optional<json> title_box_properties(const core::WorldContext& world, core::Entity entity) {
  const auto box = world.get<core::text::TextBoxContent>(entity);
  if (!box) return std::nullopt;
  json text = text::text_box_properties_json(*box, nullptr);
  // Only an object can take the textWorldBounds key below; operator[] with a string key throws on
  // an array or a string.
  if (!text.is_object()) text = json::object();
  if (const auto transform = world.get<core::Transform>(entity)) {
    const core::Rect r = title_text_world_bounds(*box, *transform);
    text["textWorldBounds"] = json{{"min", point_json(r.min_x, r.min_y)}, {"max", point_json(r.max_x, r.max_y)}};
  }
  return text;
}

bool apply_title(TaskCard& card, const json& property) {
  // An empty string is accepted as a title, unlike a colour, which must have characters.
  const auto title = property.find("title");
  if (title == property.end() || !title->is_string()) return false;
  card.title = title->get<std::string>();
  return true;
}

bool apply_color(TaskCard& card, const json& property) {
  auto color = core::json_fields::non_empty_string(property, "color");
  if (!color) return false;
  card.color = std::move(*color);
  return true;
}

bool apply_tag_ids(TaskCard& card, const json& property) {
  const auto ids = property.find("tagIds");
  if (ids == property.end() || !ids->is_array()) return false;
  // The list is replaced, not merged, and items that are not strings are dropped: ["a", 3, "b"]
  // gives a and b, and [] leaves no ids.
  card.tag_ids.clear();
  for (const json& item : *ids) {
    if (item.is_string()) card.tag_ids.push_back(item.get<std::string>());
  }
  return true;
}

bool apply_tags(TaskCard& card, const json& property) {
  const auto tags = property.find("tags");
  if (tags == property.end()) return false;
  // Any present value counts as applied. The ids are rebuilt from the labels just read, so both
  // lists stay in step.
  card.tags = read_task_labels(*tags);
  card.tag_ids.clear();
  for (const TaskLabel& tag : card.tags) card.tag_ids.push_back(tag.id);
  return true;
}

// Puts the card's title into its title box when they differ; a box being edited keeps what is typed.
void push_title_to_box(core::WorldContext& world, core::Entity entity) {
  std::string title;
  {
    const auto card = world.get<TaskCard>(entity);
    if (!card) return;
    title = card->title;
  }
  {
    auto box = world.get_mut<core::text::TextBoxContent>(entity);
    // Equal text also returns here, so a change that leaves the title alone does not mark the
    // box's content as changed.
    if (!box || box->is_editing || core::text::blocks_to_plain_text(box->blocks) == title) return;
    text::set_plain_text(*box, title);
  }
  // Runs after the block so that the mutable access to the box has ended before the world is
  // passed on.
  core::text::mark_text_box_content_changed(world, entity);
}

}  // namespace

core::Rect title_text_world_bounds(const core::text::TextBoxContent& box, const core::Transform& transform) {
  // With position (100, 50), scale 2, offset (0, 10), width 80, no height and font size 16, the
  // centre is (100, 70) and the rectangle runs from (20, 54) to (180, 86).
  const float height = box.height ? *box.height : box.font_size;
  const float width = box.width;
  const float cx = transform.position.x + box.origin.x * transform.scale.x;
  const float cy = transform.position.y + box.origin.y * transform.scale.y;
  core::Rect r;
  r.min_x = cx - width * transform.scale.x / 2.0f;
  r.min_y = cy - height * transform.scale.y / 2.0f;
  r.max_x = cx + width * transform.scale.x / 2.0f;
  r.max_y = cy + height * transform.scale.y / 2.0f;
  return r;
}

std::optional<json> task_card_properties(const core::WorldContext& world, core::Entity entity) {
  json out;
  {
    const auto card = world.get<TaskCard>(entity);
    if (!card) return std::nullopt;
    out = card_fields(*card);
  }
  // A card without a title box has no "text" key at all.
  if (auto text = title_box_properties(world, entity)) out["text"] = std::move(*text);
  return out;
}

bool read_optional_property(const json& property, std::string_view key, std::optional<std::string>& field) {
  const json* value = core::json_member(property, key);
  if (value == nullptr) return false;
  if (value->is_string() && !value->get_ref<const std::string&>().empty()) {
    field = value->get<std::string>();
  } else {
    field.reset();
  }
  return true;
}

bool apply_task_card_change(TaskCard& card, const json& property) {
  if (!property.is_object()) return false;
  bool applied = apply_title(card, property);
  // The call must stand left of ||; with applied first, short-circuiting would skip every key
  // after the first one that applied.
  applied = apply_color(card, property) || applied;
  applied = read_optional_property(property, "status", card.status) || applied;
  applied = read_optional_property(property, "statusLabel", card.status_label) || applied;
  applied = read_optional_property(property, "statusColor", card.status_color) || applied;
  applied = read_optional_property(property, "assignee", card.assignee) || applied;
  applied = read_optional_property(property, "assigneeName", card.assignee_name) || applied;
  applied = read_optional_property(property, "assigneeColor", card.assignee_color) || applied;
  applied = apply_tag_ids(card, property) || applied;
  // Must follow the line above, or a tagIds list sent along would overwrite the ids taken from the
  // tags.
  applied = apply_tags(card, property) || applied;
  applied = read_optional_property(property, "startDate", card.start_date) || applied;
  applied = read_optional_property(property, "endDate", card.end_date) || applied;
  return applied;
}

void apply_task_card_properties(core::WorldContext& world, std::span<const core::Entity> entities,
                                const json& property) {
  for (const core::Entity entity : entities) {
    // Lives outside the block so that the mutable access to the card is gone before the calls
    // below reach the same entity through the world.
    bool applied = false;
    {
      auto card = world.get_mut<TaskCard>(entity);
      if (!card) continue;
      applied = apply_task_card_change(*card, property);
    }
    if (!applied) continue;
    world.changes.mark_changed<TaskCard>(entity);
    push_title_to_box(world, entity);
    fit_task_card_height(world, entity);
  }
}

}  // namespace quillmere::plugins::task_card
