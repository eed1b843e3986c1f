/*
 * Converts fill, stroke and shadow records between JSON and the component structs. Parsing reads
 * the colours first through color_member, so a refused colour ends the parse with its error text,
 * while a missing or unusable number falls back to a default. Fills alone are written back:
 * FillFactory::write gives a record that FillFactory::parse can read, and the other two write
 * functions give none. The three failure messages share one wording through failed_insert.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "model/record_values.hpp"
#include "model/shape_element_factories.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/plugins/shape_element/components.hpp"

namespace quillmere::plugins::shape_element {

namespace {

using core::Fill;

std::string failed_insert(std::string_view what, const core::WorldError& error) {
  return fmt::format("Failed to insert {}: {}", what, error);
}

// "opacity" in percent when it is a non-negative integer (capped at 100), else fully opaque.
float read_opacity(const nlohmann::json& record) {
  const nlohmann::json* opacity = core::json_member(record, "opacity");
  if (opacity == nullptr) return 1.0f;
  // A fraction, a negative number or a value of another type gives no integer here and so reads as
  // fully opaque. An opacity of 40 gives 0.4, and 250 is capped to 100 and gives 1.0.
  const auto percent = core::json_non_negative_integer(*opacity);
  if (!percent) return 1.0f;
  return static_cast<float>(std::min<std::uint64_t>(*percent, 100)) / 100.0f;
}

std::expected<Fill, std::string> read_gradient(const nlohmann::json& record, std::uint8_t gradient_kind) {
  auto start = color_member(record, "colorStart");
  if (!start) return std::unexpected(std::move(start.error()));
  auto end = color_member(record, "colorEnd");
  if (!end) return std::unexpected(std::move(end.error()));
  // The opacity is kept in the start colour's alpha, replacing what the parser gave; the end
  // colour keeps its own alpha. FillFactory::write reads the percent back from the same place, so
  // the two must change together.
  start->a = read_opacity(record);
  return Fill{*start, *end, core::json_fields::finite_f32_or(record, "angle", 0.0f), gradient_kind};
}

std::expected<Fill, std::string> read_solid(const nlohmann::json& record, std::string_view key) {
  auto color = color_member(record, key);
  if (!color) return std::unexpected(std::move(color.error()));
  return Fill::solid_color(*color);
}

// Rounds instead of truncating, so that a percent divided by 100 on reading comes back as the same
// integer: 40 is stored as 0.4 and written as 40. The NaN test comes first because clamp lets NaN
// through and lround has no defined result for it.
int opacity_percent(float alpha) {
  if (std::isnan(alpha)) return 0;
  return static_cast<int>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 100.0f));
}

}  // namespace

std::expected<Fill, std::string> FillFactory::parse(const nlohmann::json& component) const {
  const nlohmann::json* gradient_type = core::json_member(component, "gradientType");
  if (gradient_type == nullptr || !gradient_type->is_string()) return read_solid(component, "color");
  const auto& type = gradient_type->get_ref<const std::string&>();
  if (type == "linear") return read_gradient(component, Fill::linear_gradient);
  if (type == "radial") return read_gradient(component, Fill::radial_gradient);
  // A string other than the two gradient names still gives a solid fill, but from "colorStart",
  // where a record without the string uses "color".
  return read_solid(component, "colorStart");
}

std::optional<nlohmann::json> FillFactory::write(const core::WorldContext&, core::Entity, const Fill& fill) const {
  nlohmann::json record = {{"type", fill_key}};
  if (!fill.is_gradient()) {
    // Neither form carries alpha in its hex text. The gradient form keeps the start alpha as
    // "opacity"; the solid form has no such key, so a solid fill reads back with the alpha the
    // parser gives a six-digit colour.
    record["color"] = hex_color_text(fill.start);
    return record;
  }
  record["gradientType"] = fill.gradient_kind == Fill::radial_gradient ? "radial" : "linear";
  record["colorStart"] = hex_color_text(fill.start);
  record["colorEnd"] = hex_color_text(fill.end);
  record["angle"] = core::f32_to_json(fill.angle);
  record["opacity"] = opacity_percent(fill.start.a);
  return record;
}

std::string FillFactory::insert_failure_message(const core::WorldError& error) const {
  return failed_insert("fill", error);
}

// A record with neither key still parses, as an opaque white stroke of width 1.
std::expected<core::Stroke, std::string> StrokeFactory::parse(const nlohmann::json& component) const {
  auto color = color_member(component, "color");
  if (!color) return std::unexpected(std::move(color.error()));
  return core::Stroke{*color, core::json_fields::finite_f32_or(component, "width", 1.0f)};
}

std::optional<nlohmann::json> StrokeFactory::write(const core::WorldContext&, core::Entity,
                                                   const core::Stroke&) const {
  return std::nullopt;
}

std::string StrokeFactory::insert_failure_message(const core::WorldError& error) const {
  return failed_insert("stroke", error);
}

std::expected<core::Shadow, std::string> ShadowFactory::parse(const nlohmann::json& component) const {
  // The colour is the one part of a shadow that can fail; a record without any of the keys gives
  // an opaque white shadow with zero offsets, blur and widths.
  auto color = color_member(component, "color");
  if (!color) return std::unexpected(std::move(color.error()));
  return core::Shadow{*color,
                      core::json_fields::finite_f32_or(component, "offsetX", 0.0f),
                      core::json_fields::finite_f32_or(component, "offsetY", 0.0f),
                      core::json_fields::finite_f32_or(component, "blurRadius", 0.0f),
                      core::json_fields::finite_f32_or(component, "topWidth", 0.0f),
                      core::json_fields::finite_f32_or(component, "bottomWidth", 0.0f)};
}

std::optional<nlohmann::json> ShadowFactory::write(const core::WorldContext&, core::Entity,
                                                   const core::Shadow&) const {
  return std::nullopt;
}

std::string ShadowFactory::insert_failure_message(const core::WorldError& error) const {
  return failed_insert("shadow", error);
}

}  // namespace quillmere::plugins::shape_element
