#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {

// A tool that places one element and hands over to the select tool at once. A primary press places it
// under the pointer; an armed spawn (how the application places what it has just uploaded) places it at
// the view centre on the next frame; Escape hands over without placing. Other buttons, moves and keys are
// not the tool's. The cursor is a crosshair while the tool is active. Each kind says what it places and
// how the host takes the new element in.
class PlacementTool : public Tool {
 public:
  // How the host takes the placed element in: selected, and with in-place editing started on it.
  struct Placement {
    bool select = false;
    bool begin_editing = false;
  };

  explicit PlacementTool(Placement placement) : placement_(placement) {}

  ToolResponse handle_event(const ToolEvent& event, ToolCallContext& context) override;
  ToolResponse update(ToolCallContext& context) override;
  void activate(ToolCallContext& context) override;
  void deactivate(ToolCallContext& context) override;

  bool spawn_pending() const { return spawn_pending_; }

 protected:
  // The component list of the element centred on the point.
  virtual std::vector<nlohmann::json> placed_components(Vec2 center) const = 0;
  // Whether the tool knows enough to place anything. A press without it is still the tool's, so nothing
  // below it is selected by accident; an armed spawn without it is used up and places nothing.
  virtual bool can_place() const { return true; }
  // Arms one spawn when the settings' "spawn" is exactly true; nothing disarms it but the spawn itself.
  void read_spawn_setting(const nlohmann::json& settings);
  // An uploaded file's address ("url", unless blank) and storage key ("object_key") from the settings;
  // each is left as it was when absent or not text.
  static void read_uploaded_file(const nlohmann::json& settings, std::optional<std::string>& url, std::string& object_key);

 private:
  ToolResponse place_at(Vec2 center) const;

  Placement placement_;
  bool spawn_pending_ = false;
};

}  // namespace quillmere::core
