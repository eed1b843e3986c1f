#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// What the last cursor layout was computed from, kept while its picture is the one last sent: the same
// inputs again give the same picture, so the layout and its signature need not be rebuilt.
struct RemoteCursorInputs {
  struct Entry {
    std::string key;
    std::string display_name;
    float x = 0.0f;
    float y = 0.0f;
    bool has_cursor = false;
  };
  bool valid = false;
  bool visible = true;
  std::array<float, 5> camera{};  // width, height, centre x, centre y, zoom
  std::vector<Entry> entries;
};

}  // namespace quillmere::renderer
