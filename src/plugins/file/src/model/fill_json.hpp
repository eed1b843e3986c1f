#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/shape_style.hpp"

// How a card's fill reads and writes as the "fillColor" / "fillOpacity" pair of its JSON and properties.
namespace quillmere::plugins::file {

// "#RRGGBB" of the fill's colour, "none" without a fill.
std::string fill_color_text(const core::Fill* fill);
// The alpha in percent, nearest integer with halves away from zero; 0 without a fill. A channel that is not
// a finite number (a fill from another client) counts as 0: the conversion would otherwise be undefined.
int fill_opacity_percent(const core::Fill* fill);

// The "fillColor" string, else the "color" string of a "fill" object; null when neither is there.
const std::string* fill_color_member(const nlohmann::json& object);

}  // namespace quillmere::plugins::file
