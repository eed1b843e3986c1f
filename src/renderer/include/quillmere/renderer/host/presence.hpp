#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillmere::renderer {

// Another user's latest presence as the application stored it: only "cursor" {"x", "y"} (world units) is
// read by the cursor layout; the per-frame update reads "mode", "transforms" and "handle_edit".
struct PresenceEntry {
  std::string display_name;  // empty when the collaborator sent none
  nlohmann::json state = nlohmann::json::object();
  double updated_ms = 0.0;  // ms since the Unix epoch
};

// A collaborator's colour, derived from its key alone so that every client shows the same one.
struct PresenceColor {
  std::array<float, 3> rgb{};  // 0 to 1
  std::string hex;             // "#rrggbb", lower case
  std::string text_color;      // "#000000" or "#FFFFFF", whichever reads better on it
};

PresenceColor presence_color(std::string_view key);

}  // namespace quillmere::renderer
