#pragma once

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/plugins/layout/components.hpp"

// The JSON forms of a container's settings ("layout") and of a membership ("layout-item"). The readers
// never fail: a missing, mistyped or unknown value takes its default.
namespace quillmere::plugins::layout {

LayoutContainer parse_layout_settings(const nlohmann::json& component);
// Every key, defaults included, in sorted byte order; f32 values as their exact doubles.
nlohmann::json layout_container_to_json(const LayoutContainer& container);

// `own` is the container named when the JSON names none (or an id below 2^32).
LayoutItem parse_layout_item(const nlohmann::json& component, core::Entity own);
nlohmann::json layout_item_to_json(const LayoutItem& item);

// One length: {"kind": "px"|"percent", "value": n}, a bare number (px), or auto for anything else. None
// only for an absent value.
std::optional<LayoutLength> parse_length(const nlohmann::json* value);
// {"kind": "auto"} without a value, else {"kind": "px"|"percent", "value": v}.
nlohmann::json length_to_json(const LayoutLength& length);

// The sort a "sort" value names: none for null, an empty or "manual" key (white space around it trimmed).
// Used by the codec and by property changes alike.
std::optional<LayoutSortSpec> parse_layout_sort(const nlohmann::json& sort);

// The texts of the enumerations, as the JSON and the panels spell them.
std::string_view justify_name(LayoutJustify justify);
std::string_view align_name(LayoutAlign align);
std::string_view align_content_name(LayoutAlignContent align_content);
LayoutMode mode_from_name(std::string_view name);
LayoutJustify justify_from_name(std::string_view name);
LayoutAlign align_from_name(std::string_view name);
LayoutAlignContent align_content_from_name(std::string_view name);

}  // namespace quillmere::plugins::layout
