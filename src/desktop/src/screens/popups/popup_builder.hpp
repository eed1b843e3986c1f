#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/desktop/screens/property_popups.hpp"

class QBoxLayout;

// What every kind's popups are built with: the card under construction, the small rows they share, and
// the table each kind's file adds its popups to by popup id.
namespace kavelo::desktop {
class Card;
class StyledButton;
}  // namespace kavelo::desktop

namespace kavelo::desktop::popups {

using Refresh = std::function<void(const PopupContext&)>;

// A popup under construction: its card, the column inside and the refreshers of its live controls.
struct PopupBuilder {
  const PopupContext& context;
  const Dispatch& dispatch;
  Card* card;
  QBoxLayout* column;
  BuiltPopup built;

  PopupBuilder(const PopupContext& c, const Dispatch& d, QWidget* parent, int padding, int spacing);
  QWidget* body() const;
  void title(std::string_view text);
  QBoxLayout* row(int spacing = 4);
  void on_refresh(Refresh refresh);
  // A slider that follows `value` of the context.
  void slider(std::string_view label, std::int32_t lowest, std::int32_t highest, ValueMessage message,
              std::function<std::int32_t(const PopupContext&)> value);
  // The custom colours panel over `palette`, current colour by `current`.
  void colours(std::span<const std::string_view> palette, TextMessage pick,
               std::function<std::string(const PopupContext&)> current);
};

template <typename T>
ValueMessage value_of() {
  return value_message_of<T, std::int32_t>();
}

app::TextProps text_props(const PopupContext& c);
app::ShapeProps shape_props(const PopupContext& c);
// The drawing tool kind of the selection; empty when it has none.
std::string tool_kind(const PopupContext& c);
app::StrokeProps stroke_props(const PopupContext& c);

// A row of option buttons, the active one by value; each sends `message(value)`.
struct Option {
  std::string value;
  std::string_view icon;
};
void option_row(PopupBuilder& b, std::span<const Option> options, int w, int h, std::string_view current,
                const std::function<MessageFactory(const std::string&)>& message);

// Fills a popup's column; the frame, the card's name and the title are already there.
using BuildPopup = void (*)(PopupBuilder&);

// The popups by id. Each kind's file adds its own; the order of the adders is the table's.
class PopupTable {
 public:
  void add(std::string_view id, BuildPopup build);
  BuildPopup find(std::string_view id) const;

 private:
  std::map<std::string, BuildPopup, std::less<>> builders_;
};

void add_text_popups(PopupTable& table);
void add_shape_popups(PopupTable& table);
void add_frame_popups(PopupTable& table);
void add_line_popups(PopupTable& table);
void add_drawing_popups(PopupTable& table);
void add_mindmap_popups(PopupTable& table);
void add_task_card_popups(PopupTable& table);
void add_layout_popups(PopupTable& table);
void add_arrange_popups(PopupTable& table);

}  // namespace kavelo::desktop::popups
