#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/interaction/placement_tool.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::image_element {

// Places one image element whose picture is already known by URL (the application uploads the file first
// and hands the result over through configure), then hands over to the select tool. A primary press places
// it under the pointer; a "spawn" setting places it at the view centre on the next frame. Without a URL
// nothing is made. The URL, key and size stay for later activations.
class ImageTool final : public core::PlacementTool {
 public:
  static constexpr float initial_width = 320.0f;
  static constexpr float initial_height = 200.0f;
  static constexpr int new_image_z_index = 1;

  ImageTool() : PlacementTool({}) {}

  std::string_view id() const override;
  std::string_view icon() const override;
  std::optional<std::string_view> shortcut() const override;
  // Each key on its own, wrong kinds ignored: "url" a string not blank once trimmed (kept as given);
  // "object_key" any string; "width" and "height" numbers, at least 1; "spawn" exactly true arms one spawn.
  void configure(const nlohmann::json& settings) override;

  // The one "image.source" component both ways of placing write, centred on (x, y); no "filename".
  nlohmann::json new_image_components(float x, float y) const;

  const std::string& object_key() const { return object_key_; }
  const std::optional<std::string>& url() const { return url_; }
  float width() const { return width_; }
  float height() const { return height_; }

 private:
  std::vector<nlohmann::json> placed_components(core::Vec2 center) const override;
  bool can_place() const override { return url_.has_value(); }

  std::string object_key_;
  std::optional<std::string> url_;
  float width_ = initial_width;
  float height_ = initial_height;
};

}  // namespace quillmere::plugins::image_element
