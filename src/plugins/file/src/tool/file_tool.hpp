#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/interaction/placement_tool.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::file {

// Places a card for the configured file and hands over to the select tool, asking the host to select the
// card. A primary press places it under the pointer; a "spawn" setting (how the application places a file
// right after uploading it) places it at the view centre on the next frame. The tool holds no file, only
// its description, which stays for the next placement until a configuration replaces it.
class FileTool final : public core::PlacementTool {
 public:
  static constexpr float default_width = 120.0f;
  static constexpr float default_height = 140.0f;

  FileTool() : PlacementTool({.select = true}) {}

  std::string_view id() const override;
  std::string_view icon() const override;
  std::optional<std::string_view> shortcut() const override;
  // Each key on its own; a value of another JSON type leaves its field. "width"/"height": any number, at
  // least 1. "label", "object_key", "fileName": any string; a "fileName" without a "label" in the same
  // settings derives the label when the name has a type. "url": a string that is not blank, kept as given.
  // "sizeBytes": a non-negative integer. "spawn": exactly true arms one placement; nothing disarms it.
  void configure(const nlohmann::json& settings) override;

  // The card's "file" component JSON at the point.
  nlohmann::json card_json(core::Vec2 at) const;

 private:
  std::vector<nlohmann::json> placed_components(core::Vec2 center) const override { return {card_json(center)}; }

  std::string label_ = "DOC";
  std::string object_key_;
  std::string file_name_;
  std::optional<std::string> url_;
  std::uint64_t size_bytes_ = 0;
  float width_ = default_width;
  float height_ = default_height;
};

}  // namespace quillmere::plugins::file
