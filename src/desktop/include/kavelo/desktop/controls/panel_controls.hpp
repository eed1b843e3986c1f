#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "kavelo/desktop/widgets/dispatch.hpp"

class QLabel;
class QSlider;
class QWidget;

namespace kavelo::desktop {

class StyledButton;
class IconView;

// The control kit of the property panel and the board screen. Each builder returns a new widget (owned
// by `parent`) that sends its message through `dispatch`; the setters let a panel reuse it.

// The icon 18 × 18 in the content colour, padding 7 (32 × 32); #E7F0FF when active, #F2F2F2 while
// hovered or pressed, radius 8; with the icon's tooltip.
StyledButton* icon_button(std::string_view icon, MessageFactory message, bool active, const Dispatch& dispatch,
                          QWidget* parent = nullptr);
// Changes an icon button's active flag; nothing when it is unchanged.
void set_icon_button_active(StyledButton* button, bool active);

// "{label}  ▾" at 13 px, padding 5/8, fixed width; #E7F0FF when active else white, 1 px #DDDDDD, radius 8.
StyledButton* dropdown_button(std::string_view label, int width, bool active, MessageFactory message,
                              const Dispatch& dispatch, QWidget* parent = nullptr);
// The label at 13 px, padding 7/8; #F2F2F2 while hovered or pressed, radius 6.
StyledButton* menu_text_button(std::string_view label, MessageFactory message, const Dispatch& dispatch,
                               QWidget* parent = nullptr);
// One glyph at 16 px centred in 28 × 28, text #333333, radius 4.
StyledButton* glyph_button(std::string_view glyph, MessageFactory message, const Dispatch& dispatch,
                           QWidget* parent = nullptr);
// A 1 × 22 bar in #E3E3E3.
QWidget* toolbar_separator(QWidget* parent = nullptr);

// "{label}: {value}" at 12 px over an integer slider 180 × 16 with step 1; the value shown is clamped
// into the range. User changes send the constructor's message; values set by the program send nothing.
class LabelledSlider;
using SliderMessage = ValueMessage;
LabelledSlider* labelled_slider(std::string_view label, std::int32_t value, std::int32_t lowest, std::int32_t highest,
                                SliderMessage message, const Dispatch& dispatch, QWidget* parent = nullptr);

}  // namespace kavelo::desktop
