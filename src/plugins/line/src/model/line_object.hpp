#pragma once

#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/plugins/line_element/model/geometry_codec.hpp"

// The "line" object in which a whole connector travels (snapshots, the clipboard, spawn and set_component
// commands), read into the records the connector element's writers take. A polyline is an object with any of
// "points", "style", "orthogonal" or "polyline", whatever their values but null; anything else is a straight
// or curved line, curved by a control point key that is present and not null. A null member is what a key
// removed by an edit becomes once the edit has travelled as field operations. Numbers are any JSON number narrowed to a finite f32 (else the key's default), flags only JSON
// booleans, names outside their tables their default. The only failure is a "color", or a present non-null
// "fill", that the colour parser refuses: its message, unchanged.
namespace quillmere::plugins::line {

bool is_polyline_object(const nlohmann::json& object);

std::expected<line_element::ConnectorGeometry, std::string> read_line_object(const nlohmann::json& object);

}  // namespace quillmere::plugins::line
