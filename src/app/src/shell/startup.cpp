/*
 * Prepares the first window: restores its saved size and checks the pixels of its icon. Unusable
 * size data falls back to the default size, and unusable pixels give no icon, so neither stops the
 * start.
 */
#include "kavelo/app/shell/startup.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "kavelo/app/settings/local_files.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace kavelo::app {

namespace json_fields = quillmere::core::json_fields;

namespace {

namespace fs = std::filesystem;

constexpr float smallest_refused_side = 200.0F;

std::optional<std::string> read_regular_file(const fs::path& path) {
  std::error_code error;
  // A folder (or anything else) at the file's place reads as no file.
  if (!fs::is_regular_file(path, error) || error) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<Size> parse_window_size(std::string_view text) {
  // The last argument turns exceptions off, so malformed text comes back as a discarded value,
  // tested on the next line.
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  // A side beyond the float range would turn into infinity and open an unusable window, so it is refused
  // like any other bad value.
  const auto width = json_fields::optional_f32_within_range(value, "width");
  const auto height = json_fields::optional_f32_within_range(value, "height");
  if (!width || !height) return std::nullopt;
  // Both sides must be strictly above the limit: 200 is refused and 200.5 passes. The negated
  // comparison would also refuse NaN.
  if (!(*width > smallest_refused_side) || !(*height > smallest_refused_side)) return std::nullopt;
  return Size{*width, *height};
}

Size load_window_size(const quillmere::utils::EnvLookup& env) {
  const auto path = window_state_path(env);
  if (!path) return default_window_size;
  const auto text = read_regular_file(*path);
  if (!text) return default_window_size;
  // One bad side discards both, so a saved width is never paired with a default height.
  return parse_window_size(*text).value_or(default_window_size);
}

std::optional<WindowIcon> window_icon_from_rgba(std::uint32_t width, std::uint32_t height,
                                                std::vector<std::uint8_t> rgba) {
  if (rgba.size() % 4 != 0) return std::nullopt;
  // Four bytes per pixel, so 16 by 16 needs 1024. Widening first matters: 65536 by 65536 would
  // wrap to 0 in 32 bits.
  const std::uint64_t expected = std::uint64_t{width} * height * 4;
  if (rgba.size() != expected) return std::nullopt;
  return WindowIcon{width, height, std::move(rgba)};
}

}  // namespace kavelo::app
