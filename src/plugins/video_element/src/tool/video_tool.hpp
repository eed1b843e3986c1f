#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/interaction/placement_tool.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::video_element {

// Places one video card of a video the service already keeps (the application uploads the file and its
// poster first and hands the description over through configure), selected, then hands over to the select
// tool. A primary press places it under the pointer; a "spawn" setting places it at the view centre on the
// next frame. Without an address nothing is made. The description stays for later activations: the address
// is never used up.
class VideoTool final : public core::PlacementTool {
 public:
  static constexpr float initial_width = 320.0f;
  static constexpr float initial_height = 180.0f;
  static constexpr int new_video_z_index = 1;

  VideoTool() : PlacementTool({.select = true, .begin_editing = false}) {}

  std::string_view id() const override;
  std::string_view icon() const override;
  // None: the tool is reached only through the media upload.
  std::optional<std::string_view> shortcut() const override;
  // Each key on its own, wrong kinds ignored: "url" a string not blank once trimmed (kept as given);
  // "poster_url", "object_key", "poster_object_key" and "filename" any string; "duration" a number, at
  // least 0; "width" and "height" numbers, at least 1; "spawn" exactly true arms one spawn.
  void configure(const nlohmann::json& settings) override;

  // The one "video.source" component both ways of placing write, centred on (x, y), at stacking 1.
  nlohmann::json new_video_component(float x, float y) const;

  const std::optional<std::string>& url() const { return url_; }
  float duration() const { return duration_; }
  float width() const { return width_; }
  float height() const { return height_; }

 private:
  std::vector<nlohmann::json> placed_components(core::Vec2 center) const override;
  bool can_place() const override { return url_.has_value(); }

  std::string poster_url_;
  std::string object_key_;
  std::string poster_object_key_;
  std::string filename_;
  std::optional<std::string> url_;
  float duration_ = 0.0f;
  float width_ = initial_width;
  float height_ = initial_height;
};

}  // namespace quillmere::plugins::video_element
