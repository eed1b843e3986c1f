#include <algorithm>

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_snapshot.hpp"
#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/state/records.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/app/view/texts/board_bar_texts.hpp"
#include "kavelo/app/view/texts/tool_palette_texts.hpp"
#include "kavelo/app/view/tool_icons.hpp"
#include "kavelo/app/view/toolbar_builder.hpp"
#include "quillmere/core/json/json_fields.hpp"

// Frames in the property toolbar: after the shape's stroke and fill, the title's colour and fill.
namespace kavelo::app {

namespace {

bool single_frame(std::span<const SelectionItem> items) {
  if (items.size() != 1) return false;
  const SelectionItem& item = items.front();
  return item.entity_type == "frame" ||
         std::find(item.capabilities.begin(), item.capabilities.end(), "frame") != item.capabilities.end();
}

void frame_title_section(ToolbarBuilder& out, std::span<const SelectionItem> items, const PropertyToolbarInputs&) {
  if (!selection_is_shape_like(items) || !single_frame(items)) return;
  const ShapeProps props = read_shape_props(items);
  out.swatch(props.title_color, "title-color");
  out.swatch(props.title_fill_color, "title-fill");
}

}  // namespace

ElementKindRules frame_rules() {
  ElementKindRules rules = toolbar_section_rules("frame", ToolbarStage::AfterText, frame_title_section);
  // A frame takes the shape controls through its own plug-in, which keeps its title bar apart.
  rules.shape_controls = true;
  rules.style_kind = "frame";
  rules.tools.push_back({"frame", {}, ToolOptions::Frame, {}, {}});
  // The palette entry opens the presets; a picked one places a frame at once.
  rules.palette = PaletteEntry{.tool = "frame",
                               .tooltip = texts::tools::kFrame,
                               .icon = tool_icons::kFrame,
                               .flyout = ToolFlyout::Only,
                               .order = 40};
  // The element list shows a frame's title over its notes.
  rules.list_texts = [](const nlohmann::json& frame, ElementTexts& texts) {
    texts.title = quillmere::core::json_fields::optional_string(frame, "title");
    texts.subtitle = quillmere::core::json_fields::optional_string(frame, "notes");
  };
  rules.list_entries = {{rules.kind, std::string(texts::board_bar::kFrame), std::string(tool_icons::kFrame)}};
  // One selected frame is offered no send-backward or bring-forward step.
  rules.single_steps_z_order = false;
  return rules;
}

}  // namespace kavelo::app
