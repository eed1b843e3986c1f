/*
 * Answers questions about the selected elements and reads their JSON properties into plain values
 * for the UI. Items are first built from JSON entries; predicates then compare their type and type
 * tags with the built-in element rules, and the property readers look at the first item only.
 * Missing or wrongly typed fields fall back to defaults, and numbers are brought into the 32-bit
 * range.
 */
#include "kavelo/app/board/selection_readers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/element_rules.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/plugins/task_card/components.hpp"

namespace kavelo::app {

namespace json_fields = quillmere::core::json_fields;

namespace {

// Static, so that first_props can return a reference to it that outlives the call.
const nlohmann::json& empty_object() {
  static const nlohmann::json value = nlohmann::json::object();
  return value;
}

bool has_tag(const SelectionItem& item, std::string_view tag) {
  return std::find(item.capabilities.begin(), item.capabilities.end(), tag) != item.capabilities.end();
}

// The size is tested first, so front() is not reached on an empty selection. Type tags do not
// count here.
bool single_of_kind(Selection items, std::string_view kind) { return items.size() == 1 && items.front().entity_type == kind; }

// Whether the element is of the kind: its type is the kind's, or its type tags name the kind.
bool of_kind(const SelectionItem& item, std::string_view kind) { return item.entity_type == kind || has_tag(item, kind); }

// Whether the element is of one of the kinds whose rules the test picks.
bool of_kind_where(const SelectionItem& item, bool (*picked)(const ElementKindRules& rules)) {
  for (const ElementKindRules& rules : builtin_element_rules()->kinds()) {
    if (picked(rules) && of_kind(item, rules.kind)) return true;
  }
  return false;
}

// Passes when any one kind's rules match. The type tag counts only if that kind lists itself among
// its own text kinds.
bool takes_text(const SelectionItem& item) {
  for (const ElementKindRules& rules : builtin_element_rules()->kinds()) {
    for (const std::string& kind : rules.text_kinds) {
      // A kind's own text elements are also found by their type tags; its other text kinds by type alone.
      if (item.entity_type == kind || (kind == rules.kind && has_tag(item, kind))) return true;
    }
  }
  return false;
}

}  // namespace

// Returns the first item's whole property object, or the named section of it. The result is an
// object in every case, so callers can look up fields without testing for null. It may refer into
// the item's own JSON, so do not keep it longer than the items.
const nlohmann::json& first_props(Selection items, std::string_view section) {
  if (items.empty()) return empty_object();
  const nlohmann::json& ui = items.front().ui.get();
  if (!ui.is_object()) return empty_object();
  if (section.empty()) return ui;
  const auto found = ui.find(section);
  return found != ui.end() && found->is_object() ? *found : empty_object();
}

std::int32_t whole_number_or(const nlohmann::json& object, std::string_view key, std::int32_t fallback) {
  const auto number = json_fields::optional_number(object, key);
  return number ? whole_number(*number) : fallback;
}

// Drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2. The range tests must stay before
// the cast, because casting a double that does not fit is undefined behaviour; 3e9 gives
// 2147483647 instead.
std::int32_t truncated_number(double value) {
  if (std::isnan(value)) return 0;
  value = std::trunc(value);
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// Same limits and NaN handling as truncated_number, but rounds to the nearest: 2.5 gives 3 and
// -2.5 gives -3.
std::int32_t whole_number(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);  // halves away from zero
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

// Reads leniently: an entry that is no object gives a default item, and a bad field costs only
// that field. Tags that are not strings are skipped.
SelectionItem selection_item_from_json(const nlohmann::json& entry) {
  SelectionItem item;
  if (!entry.is_object()) return item;
  item.entity_type = json_fields::string_or(entry, "entity_type", "");
  if (const auto* tags = json_fields::member(entry, "capabilities"); tags && tags->is_array()) {
    for (const auto& tag : *tags) {
      if (tag.is_string()) item.capabilities.push_back(tag.get<std::string>());
    }
  }
  if (const auto* ui = json_fields::member(entry, "ui")) item.ui = *ui;
  // Only a number the JSON library holds as unsigned is taken, so -5 or "5" leaves the default id.
  if (const auto* id = json_fields::member(entry, "id"); id && id->is_number_unsigned()) item.id = id->get<std::uint64_t>();
  item.locked = json_fields::optional_bool(entry, "locked").value_or(false);
  return item;
}

// Compares the type alone; an element that merely carries the kind as a type tag is found by
// selection_has_type_tag.
bool selection_has_kind(Selection items, std::string_view kind) {
  return std::any_of(items.begin(), items.end(), [&](const SelectionItem& item) { return item.entity_type == kind; });
}

bool selection_has_type_tag(Selection items, std::string_view tag) {
  return std::any_of(items.begin(), items.end(), [&](const SelectionItem& item) { return has_tag(item, tag); });
}

// Keeps the selection's order and any repeated ids. An item read without a usable id contributes
// its default id.
std::vector<std::uint64_t> selection_entity_ids(Selection items) {
  std::vector<std::uint64_t> ids;
  ids.reserve(items.size());
  for (const auto& item : items) ids.push_back(item.id);
  return ids;
}

bool selection_is_mindmap_node(Selection items) {
  return single_of_kind(items, quillmere::plugins::mindmap_node::node_kind);
}
bool selection_is_task_card(Selection items) { return single_of_kind(items, quillmere::plugins::task_card::task_card_kind); }

// Unlike selection_is_task_card, this also accepts an element whose type tags name a suitable
// kind.
bool selection_is_shape_like(Selection items) {
  return items.size() == 1 &&
         of_kind_where(items.front(), [](const ElementKindRules& rules) { return rules.shape_controls; });
}

bool selection_is_layout(Selection items) {
  return items.size() == 1 &&
         of_kind_where(items.front(), [](const ElementKindRules& rules) { return rules.arranges_items; });
}

std::optional<std::string> selected_media_kind(Selection items) {
  if (items.size() != 1) return std::nullopt;
  // Looks up by type alone, so type tags do not make an element media.
  const ElementKindRules* rules = builtin_element_rules()->find(items.front().entity_type);
  if (!rules || !rules->media) return std::nullopt;
  return rules->kind;
}

bool selection_has_text(Selection items) {
  // all_of is true for an empty range, so an empty selection has to be answered here.
  if (items.empty()) return false;
  return std::all_of(items.begin(), items.end(), takes_text);
}

std::optional<DrawingKinds> selected_drawing_kinds(Selection items) {
  if (items.size() != 1) return std::nullopt;
  const ElementKindRules* rules = builtin_element_rules()->find(items.front().entity_type);
  if (!rules || !rules->drawing) return std::nullopt;
  return DrawingKinds{rules->drawing->first, rules->drawing->second};
}

StrokeProps read_stroke_props(Selection items, std::string_view tool_kind) {
  const nlohmann::json& props = first_props(items, tool_kind);
  StrokeProps out;
  out.color = json_fields::string_or(props, "color", out.color);
  if (const auto thickness = json_fields::optional_number(props, "thickness")) {
    // Rounded first, then raised to at least 1: 0.4 becomes 0 and then 1.
    out.thickness = std::max(whole_number(*thickness), 1);
  } else {
    // Without a usable thickness the tool kind's own default applies, or 3 when the kind has no
    // rules.
    const ElementKindRules* rules = builtin_element_rules()->find(tool_kind);
    out.thickness = rules ? rules->default_thickness : 3;
  }
  // Turns a fraction into a percentage: 0.456 gives 46, and 1.5 is cut to 100. A missing value
  // keeps the struct's default.
  if (const auto opacity = json_fields::optional_number(props, "opacity")) out.opacity = std::clamp(whole_number(*opacity * 100.0), 0, 100);
  out.pattern = json_fields::string_or(props, "pattern", out.pattern);
  out.arrow = json_fields::string_or(props, "arrow", out.arrow);
  out.arrow_style = json_fields::string_or(props, "arrowStyle", out.arrow_style);
  out.line_type = json_fields::string_or(props, "lineType", out.line_type);
  out.joint = json_fields::string_or(props, "joint", out.joint);
  return out;
}

TaskCardFields read_task_card_fields(Selection items) {
  const nlohmann::json& props = first_props(items);
  TaskCardFields out;
  if (const auto* tags = json_fields::member(props, "tags"); tags && tags->is_array()) {
    for (const auto& entry : *tags) {
      // A label object names itself; anything else in the list is skipped.
      const auto* id = json_fields::member(entry, "id");
      if (!id || !id->is_string()) continue;
      out.tags.push_back(TaskLabel{id->get<std::string>(), json_fields::string_or(entry, "label", ""), json_fields::string_or(entry, "color", "#64748B")});
    }
  }
  out.color = json_fields::string_or(props, "color", out.color);
  out.status = json_fields::string_or(props, "status", "");
  out.assignee = json_fields::string_or(props, "assignee", "");
  out.start_date = json_fields::string_or(props, "startDate", "");
  out.end_date = json_fields::string_or(props, "endDate", "");
  return out;
}

}  // namespace kavelo::app
