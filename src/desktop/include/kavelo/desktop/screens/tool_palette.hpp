#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kavelo/app/state/tool_presets.hpp"
#include "kavelo/app/view/tool_palette_rules.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/dispatch.hpp"

namespace kavelo::desktop {

class IconView;
class StyledButton;
class ToolOptionsBar;

// The vertical strip of the tool buttons, one per palette entry in the entries' order, each followed by
// a separator where its entry says so. Without entries, the built-in kinds' palette: fourteen buttons with
// a separator after "select" and after "media".
class ToolPalette : public Card {
 public:
  explicit ToolPalette(Dispatch dispatch, QWidget* parent = nullptr);
  ToolPalette(Dispatch dispatch, std::vector<app::PaletteEntry> entries, QWidget* parent = nullptr);

  // Marks the entry of the current tool; only buttons whose flag changes are restyled.
  void show_tool(std::string_view current_tool);
  const std::vector<StyledButton*>& buttons() const { return buttons_; }
  StyledButton* button_of(std::string_view tool) const;

 private:
  std::vector<app::PaletteEntry> entries_;
  std::vector<StyledButton*> buttons_;
  std::vector<IconView*> icons_;
  std::vector<bool> active_;
  std::string shown_tool_;
  bool shown_ = false;
};

// The "draw" flyout: the drawing tools and, while one of them with options is current, a separator and
// that tool's options bar.
class DrawingToolsPanel : public QWidget {
 public:
  DrawingToolsPanel(std::string_view current_tool, Dispatch dispatch, QWidget* parent = nullptr);

  void show_state(std::string_view current_tool, const app::ToolPresets& presets);
  const std::vector<StyledButton*>& buttons() const { return buttons_; }
  ToolOptionsBar* options_bar() const { return options_; }

 private:
  Dispatch dispatch_;
  std::vector<StyledButton*> buttons_;
  std::vector<IconView*> icons_;
  QWidget* separator_ = nullptr;
  ToolOptionsBar* options_ = nullptr;
  std::string shown_tool_;
};

}  // namespace kavelo::desktop
