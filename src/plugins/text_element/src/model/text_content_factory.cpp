#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "model/text_content_factory.hpp"
#include "model/stored_text_element.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/text_element/geometry/text_bounds.hpp"

namespace quillmere::plugins::text_element {

namespace {

using core::text::TextContent;

constexpr std::string_view kNotSupported = "remove not supported";

// A hex colour with any number of leading "#", read as one 32-bit number (a leading "+" allowed); the
// bits above the lowest 24 are ignored. Anything else is black. Alpha is always 1.
std::array<float, 4> element_color(const nlohmann::json& component) {
  const auto found = component.find("color");
  if (found == component.end() || !found->is_string()) return {0.0f, 0.0f, 0.0f, 1.0f};
  std::string_view digits = found->get_ref<const std::string&>();
  while (digits.starts_with('#')) digits.remove_prefix(1);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) return {0.0f, 0.0f, 0.0f, 1.0f};
  const auto channel = [value](int shift) { return static_cast<float>((value >> shift) & 0xFF) / 255.0f; };
  return {channel(16), channel(8), channel(0), 1.0f};
}

std::int32_t saturated_i32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

TextContent content_from(const nlohmann::json& component) {
  const float font_size = core::json_fields::optional_finite_f32(component, "fontSize").value_or(24.0f);
  TextContent content =
      TextContent(core::json_fields::string_or(component, "text", ""), font_size)
          .with_font_id(core::json_fields::string_or(component, "fontId", TextContent::default_font_id()));
  content.bold = core::json_fields::is_true(component, "bold");
  content.italic = core::json_fields::is_true(component, "italic");
  content.color = element_color(component);
  if (const auto line_height = core::json_fields::optional_finite_f32(component, "lineHeight")) {
    const float clamped = std::min(3.0f, std::max(0.8f, *line_height));
    content.extra_line_spacing = (clamped - 1.0f) * font_size;
  }
  return content;
}

}  // namespace

std::string_view TextContentFactory::name() const { return TextContent::registry_key; }

bool TextContentFactory::synced_whole() const { return true; }

void TextContentFactory::reserve_storage(core::WorldContext& world, std::size_t count) const {
  world.reserve_components<TextContent>(count);
  world.reserve_components<core::BoundingBox>(count);
  world.reserve_components<core::ZIndex>(count);
}

core::ComponentResult TextContentFactory::create(core::WorldContext& world, core::Entity entity,
                                                 const nlohmann::json& component) const {
  const auto fail = [](std::string text) { return std::unexpected(core::ComponentError::parse_error(std::move(text))); };
  const nlohmann::json& record = component.is_object() ? component : nlohmann::json::object();
  TextContent content = content_from(record);
  if (is_stored_text_element(world, entity)) return read_as_text_box(world, entity, content, record);
  const core::BoundingBox bounds = text_bounds_box(estimated_text_metrics(content.font_size, content.text.size()));
  if (auto inserted = world.insert_component(entity, std::move(content)); !inserted) {
    return fail(core::to_string(inserted.error()));
  }
  // A first estimate; measured bounds replace it once the font has loaded.
  if (auto inserted = world.insert_component(entity, bounds); !inserted) return fail(core::to_string(inserted.error()));

  std::optional<double> z = record.contains("zIndex") ? core::json_fields::optional_number(record, "zIndex")
                                                      : core::json_fields::optional_number(record, "z");
  const core::ZIndex wanted{z ? saturated_i32(*z) : 1, core::ZIndex::normal_layer};
  if (auto existing = world.get_mut<core::ZIndex>(entity)) {
    if (*existing != wanted) {
      *existing = wanted;
      existing.reset();
      // The frame loop keeps the drawing order by change marks, so the in-place write is marked too.
      world.changes.mark_changed<core::ZIndex>(entity);
    }
    return {};
  }
  if (auto inserted = world.insert_component(entity, wanted); !inserted) {
    return fail("Failed to insert z-index: " + core::to_string(inserted.error()));
  }
  return {};
}

core::ComponentResult TextContentFactory::remove(core::WorldContext&, core::Entity) const {
  return std::unexpected(core::ComponentError::parse_error(std::string(kNotSupported)));
}

core::ComponentResult TextContentFactory::replace(core::WorldContext&, core::Entity, const nlohmann::json&) const {
  return std::unexpected(core::ComponentError::parse_error(std::string(kNotSupported)));
}

}  // namespace quillmere::plugins::text_element
