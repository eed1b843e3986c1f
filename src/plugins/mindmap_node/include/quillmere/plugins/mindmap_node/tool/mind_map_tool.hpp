#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/interaction/placement_tool.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::mindmap_node {

// The component list of a new map's root node at (x, y): an untitled rounded node in the first branch
// colour, laid out automatically, at z-index 1 in the normal layer.
std::vector<nlohmann::json> new_mind_map_root_components(float x, float y);

// Starts a new mind map: a primary press places a root node at the pointer, a "spawn" setting places one at
// the view centre on the next frame; either way control goes back to the select tool. Children are added
// afterwards by the map's own actions.
class MindMapTool final : public core::PlacementTool {
 public:
  MindMapTool();

  std::string_view id() const override;
  std::string_view icon() const override;
  std::optional<std::string_view> shortcut() const override;
  // Only "spawn": exactly true matters; it arms one spawn, and nothing else disarms it.
  void configure(const nlohmann::json& settings) override;

 private:
  std::vector<nlohmann::json> placed_components(core::Vec2 center) const override {
    return new_mind_map_root_components(center.x, center.y);
  }
};

}  // namespace quillmere::plugins::mindmap_node
