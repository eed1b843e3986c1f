#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

#include "kavelo/app/state/tool_presets.hpp"
#include "kavelo/app/view/tool_options_rules.hpp"
#include "kavelo/desktop/widgets/dispatch.hpp"

class QLabel;

namespace kavelo::desktop {

class StepSlider;
class StyledButton;

// The settings of one tool, shown in the palette's flyout. Built once for a tool; `show_presets` then
// changes only what differs (selected buttons, slider values, the table size), so that a slider being
// dragged or a grid under the pointer is never rebuilt under the user's hand.
class ToolOptionsBar : public QWidget {
 public:
  ToolOptionsBar(app::ToolOptions options, std::string tool, Dispatch dispatch, QWidget* parent = nullptr);

  void show_presets(const app::ToolPresets& presets);
  app::ToolOptions options() const { return options_; }
  const std::string& tool() const { return tool_; }

  // The slider groups in order, each a (label, slider) pair.
  struct SliderGroup {
    QLabel* label = nullptr;
    StepSlider* slider = nullptr;
  };
  std::vector<SliderGroup> sliders() const;
  QLabel* table_label() const { return table_label_; }

 private:
  // A button whose look follows one preset: `apply` restyles it when `selected` changes.
  struct Choice {
    Choice(StyledButton* b, std::function<bool(const app::ToolPresets&)> s, std::function<void(bool)> a)
        : button(b), selected(std::move(s)), apply(std::move(a)) {}
    StyledButton* button = nullptr;
    std::function<bool(const app::ToolPresets&)> selected;
    std::function<void(bool)> apply;
    std::optional<bool> shown;
  };
  struct Slider {
    QLabel* label = nullptr;
    StepSlider* slider = nullptr;
    std::string title;
    std::int32_t lowest = 0;
    std::int32_t highest = 0;
    std::function<std::int32_t(const app::ToolPresets&)> value;
    std::optional<std::int32_t> shown;
  };

  void build_select();
  void build_drawing(std::string_view tool);
  void build_shapes();
  void build_lines();
  void build_sticker();
  void build_frames();
  void build_table();
  void build_animations();
  void build_media();

  void add_slider(QWidget* owner, std::string title, std::int32_t lowest, std::int32_t highest,
                  std::function<std::int32_t(const app::ToolPresets&)> value, ValueMessage message);
  QWidget* add_swatches(QWidget* owner, std::span<const std::string_view> colors, std::size_t per_row,
                        std::function<std::string_view(const app::ToolPresets&)> current,
                        std::function<app::Message(std::string)> message);
  StyledButton* add_icon_choice(QWidget* owner, std::string_view icon, MessageFactory message,
                                std::function<bool(const app::ToolPresets&)> selected);

  app::ToolOptions options_;
  std::string tool_;
  Dispatch dispatch_;
  std::vector<Choice> choices_;
  std::vector<Slider> sliders_;
  QLabel* table_label_ = nullptr;
  std::optional<std::pair<std::int32_t, std::int32_t>> table_shown_;
  bool setting_ = false;  // true while the program moves a slider: no message
};

// The bar of `tool` with `presets` shown, or null when the tool has no options: no widget at all.
ToolOptionsBar* make_tool_options_bar(std::string_view tool, const app::ToolPresets& presets, const Dispatch& dispatch,
                                      QWidget* parent = nullptr);

}  // namespace kavelo::desktop
