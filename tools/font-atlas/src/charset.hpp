#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kavelo::font_atlas {

// The characters of the program's atlases: Basic Latin, Latin-1, Cyrillic, the no-break space and the bullet.
inline constexpr std::string_view kDefaultCharset = "20-7E,A0-FF,400-4FF,2022";

// Parses comma-separated hexadecimal code points and inclusive ranges ("20-7E,2022") into sorted, distinct
// Unicode scalar values.
std::expected<std::vector<char32_t>, std::string> parse_charset(std::string_view spec);

}  // namespace kavelo::font_atlas
