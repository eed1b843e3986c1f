#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The JSON names of the connector enumerations, indexed by their numbers, compared case included.
namespace quillmere::plugins::line_element {

inline constexpr std::array<std::string_view, 4> line_pattern_names{"solid", "dashed", "dotted", "wavy"};
inline constexpr std::array<std::string_view, 4> arrow_names{"none", "end", "start", "both"};
inline constexpr std::array<std::string_view, 6> arrow_style_names{"triangle", "angle",  "stealth",
                                                                   "diamond",  "circle", "triangleThin"};
inline constexpr std::string_view rounded_joint_name = "rounded";

// The number of the name; an absent or unknown name gives 0.
inline std::uint32_t number_of_name(std::span<const std::string_view> names, std::optional<std::string_view> name) {
  if (!name) return 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == *name) return static_cast<std::uint32_t>(i);
  }
  return 0;
}

// The name to write for a number: none for 0, which is never written, and for a number without a name.
inline std::optional<std::string_view> written_name(std::span<const std::string_view> names, std::uint32_t number) {
  if (number == 0 || number >= names.size()) return std::nullopt;
  return names[number];
}

}  // namespace quillmere::plugins::line_element
