#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quillmere::core {

// One event the board engine hands to the application: a name ("world_commit", "selection_update",
// "audio_play", ...) and its data, which may be absent.
struct UiEvent {
  std::string name;
  std::optional<nlohmann::json> payload;

  friend bool operator==(const UiEvent&, const UiEvent&) = default;
};

}  // namespace quillmere::core
