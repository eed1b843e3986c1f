#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelo/app/state/records.hpp"
#include "kavelo/app/service/list_readers.hpp"

// What panels ask of the current selection. Pure functions of the selection records: they never touch
// the engine and never fail. The property readers look at the first record only; with an empty list they
// give their defaults.
namespace kavelo::app {

// One entry of the "selection" array of the host's selection payload as a record; missing or mistyped
// keys give the defaults.
SelectionItem selection_item_from_json(const nlohmann::json& entry);

struct StrokeProps {
  std::string color = "#1f1f1f";
  std::string pattern = "solid";
  std::string arrow = "none";
  std::string arrow_style = "triangle";
  std::string line_type = "straight";
  std::string joint = "sharp";
  std::int32_t thickness = 3;
  std::int32_t opacity = 40;
  friend bool operator==(const StrokeProps&, const StrokeProps&) = default;
};

struct TextProps {
  std::string font_id = "roboto";
  std::string alignment = "left";
  std::string vertical_align = "top";
  std::string color = "#333333";
  std::string bg_color = "none";
  std::string fill_color = "none";
  std::int32_t font_size = 16;
  float text_rotation = 0.0f;
  float line_height = 1.2f;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> underline;
  std::optional<bool> strikethrough;
  std::optional<bool> error;
  friend bool operator==(const TextProps&, const TextProps&) = default;
};

struct ShapeProps {
  std::string fill_color = "none";
  std::string stroke_color = "none";
  std::string stroke_style = "solid";
  std::string title_color = "#666666";
  std::string title_fill_color = "none";
  std::int32_t fill_opacity = 100;
  std::int32_t stroke_opacity = 100;
  std::int32_t stroke_width = 2;
  std::int32_t title_fill_opacity = 100;
  friend bool operator==(const ShapeProps&, const ShapeProps&) = default;
};

struct LayoutProps {
  std::string sort_key = "manual";
  std::string sort_direction = "asc";
  std::vector<SortKeyOption> available_sort_keys;
  friend bool operator==(const LayoutProps&, const LayoutProps&) = default;
};

struct FileProps {
  std::string object_key;
  std::string url;
  std::string name;
  std::string url_template;
  std::string doc_id;
  std::string source_object_key;
  std::int32_t page_index = 0;
  std::int32_t page_count = 1;
  friend bool operator==(const FileProps&, const FileProps&) = default;
};

struct MindmapProps {
  std::string shape = "rounded";
  std::string branch_color = "#7C5CFF";
  std::string direction = "horizontal";
  std::string connector_style = "curved";
  bool is_root = false;
  bool auto_layout = true;  // "auto"
  friend bool operator==(const MindmapProps&, const MindmapProps&) = default;
};

struct TaskCardFields {
  std::string color = "#4C6FFF";
  std::string status;
  std::string assignee;
  std::string start_date;
  std::string end_date;
  std::vector<TaskLabel> tags;
  friend bool operator==(const TaskCardFields&, const TaskCardFields&) = default;
};

struct DrawingKinds {
  std::string tool_kind;
  std::string element_kind;
  friend bool operator==(const DrawingKinds&, const DrawingKinds&) = default;
};

using Selection = std::span<const SelectionItem>;

bool selection_has_kind(Selection items, std::string_view kind);
bool selection_has_type_tag(Selection items, std::string_view tag);
std::vector<std::uint64_t> selection_entity_ids(Selection items);
bool selection_is_mindmap_node(Selection items);
bool selection_is_task_card(Selection items);
bool selection_is_shape_like(Selection items);
bool selection_is_layout(Selection items);
std::optional<std::string> selected_link_url(Selection items);  // defined with the link's rules
std::optional<std::string> selected_media_kind(Selection items);
bool selection_has_text(Selection items);
std::optional<DrawingKinds> selected_drawing_kinds(Selection items);

StrokeProps read_stroke_props(Selection items, std::string_view tool_kind);
TaskCardFields read_task_card_fields(Selection items);

// The readers of a kind's own section of the properties, each defined with that kind's rules
// (view/<kind>_rules.cpp), which know the section's name and form: the text controls', the shape
// controls', a layout's, a media file's (by its kind) and a mind-map node's.
TextProps read_text_props(Selection items);
ShapeProps read_shape_props(Selection items);
LayoutProps read_layout_props(Selection items);
FileProps read_file_props(Selection items, std::string_view kind);
MindmapProps read_mindmap_props(Selection items);

// The property object of the first record: its properties or, with a section, that member of them; an
// object without keys when there is none.
const nlohmann::json& first_props(Selection items, std::string_view section = {});
// The member brought to a whole number as `whole_number` does; the fallback when it is no number.
std::int32_t whole_number_or(const nlohmann::json& object, std::string_view key, std::int32_t fallback);
// Truncated toward zero and saturated to 32 bits; NaN is 0.
std::int32_t truncated_number(double value);

// A JSON number brought to the nearest integer (halves away from zero) and saturated to 32 bits; NaN is 0.
std::int32_t whole_number(double value);

}  // namespace kavelo::app
