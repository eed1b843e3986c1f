#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/interaction/placement_tool.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::audio_element {

// Places one audio card for a sound the application has already uploaded (it hands the file's address, key,
// name and length over through configure), then hands over to the select tool. A primary press places the
// card under the pointer; a "spawn" setting places it at the view centre on the next frame. Without an
// address nothing is made. What configure was given stays for later activations.
class AudioTool final : public core::PlacementTool {
 public:
  static constexpr float new_card_width = 300.0f;
  static constexpr float new_card_height = 102.0f;  // the card layout fits it to the title afterwards
  static constexpr int new_card_z_index = 1;

  AudioTool() : PlacementTool({}) {}

  std::string_view id() const override;
  std::string_view icon() const override;
  std::optional<std::string_view> shortcut() const override;
  // Each key on its own, wrong kinds ignored: "url" a string not blank once trimmed (kept as given);
  // "object_key" and "filename" any string; "duration" a number, at least 0 (NaN is 0); "spawn" exactly
  // true arms one spawn.
  void configure(const nlohmann::json& settings) override;

  // The one "audio.source" component both ways of placing write, centred on (x, y).
  nlohmann::json new_audio_element_components(float x, float y) const;

  const std::optional<std::string>& url() const { return url_; }
  const std::string& object_key() const { return object_key_; }
  const std::string& filename() const { return filename_; }
  float duration() const { return duration_; }

 private:
  std::vector<nlohmann::json> placed_components(core::Vec2 center) const override;
  bool can_place() const override { return url_.has_value(); }

  std::string object_key_;
  std::string filename_;
  std::optional<std::string> url_;
  float duration_ = 0.0f;
};

}  // namespace quillmere::plugins::audio_element
