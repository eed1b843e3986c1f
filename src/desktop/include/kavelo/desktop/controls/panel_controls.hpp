#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kavelo/desktop/widgets/dispatch.hpp"

class QLabel;
class QSlider;
class QWidget;

namespace kavelo::desktop {

class StyledButton;
class IconView;
class TextInput;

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

// The icon at the given size (whole pixels) in the content colour, padding 6; #E7F0FF when active, #F2F2F2
// while hovered or pressed, radius 6; no tooltip.
StyledButton* option_icon_button(std::string_view icon, int icon_width, int icon_height, bool active,
                                 MessageFactory message, const Dispatch& dispatch, QWidget* parent = nullptr);
// An 18 × 18 option icon that picks a text alignment ("left", "center", "right").
StyledButton* text_align_button(std::string alignment, std::string_view icon, bool active, const Dispatch& dispatch,
                                QWidget* parent = nullptr);
// The label at 15 px in the content colour, padding 4/10, styled as an option icon button.
StyledButton* text_toggle_button(std::string_view label, bool active, MessageFactory message,
                                 const Dispatch& dispatch, QWidget* parent = nullptr);
// A 14 × 14 square of the colour as `parse_hex_color` reads it (1 px #CCCCCC, radius 7) with padding 8
// (30 × 30); #E7F0FF when active, #F2F2F2 while hovered, radius 8. Opens or closes the popup `popup_id`.
StyledButton* color_swatch_button(std::string_view color, bool active, std::string popup_id,
                                  const Dispatch& dispatch, QWidget* parent = nullptr);
// Changes an option, text or swatch button's active flag (content colour and fill); nothing when unchanged.
void set_option_button_active(StyledButton* button, bool active);
// An icon button, never active, that arranges the selection by `arrangement` ("left", ..., "distribute-v").
StyledButton* arrange_button(std::string_view icon, std::string arrangement, const Dispatch& dispatch,
                             QWidget* parent = nullptr);
// A menu text button reading "● {label}" when selected and the plain label otherwise; picks `direction`.
StyledButton* sort_direction_button(std::string_view label, std::string direction, bool selected,
                                    const Dispatch& dispatch, QWidget* parent = nullptr);
// The label (12 px, 22 wide) and a date input ("ГГГГ-ММ-ДД", padding 6, 140 wide) side by side, spacing 8.
// Every edit sends the constructor's message with the whole text; Enter applies the task dates.
QWidget* date_field_row(std::string_view label, std::string_view current, TextMessage message,
                        const Dispatch& dispatch, QWidget* parent = nullptr);
// The date input of a row made by `date_field_row`.
TextInput* date_field_input(const QWidget* row);

// Places `element` with its top-left corner at (x, y) of its parent (the overlay it floats in), above its
// siblings, at its preferred size unless it has one already.
QWidget* pin_at(QWidget* element, int x, int y);

// "{label}: {value}" at 12 px over an integer slider 180 × 16 with step 1; the value shown is clamped
// into the range. User changes send the constructor's message; values set by the program send nothing.
class LabelledSlider;
using SliderMessage = ValueMessage;
LabelledSlider* labelled_slider(std::string_view label, std::int32_t value, std::int32_t lowest, std::int32_t highest,
                                SliderMessage message, const Dispatch& dispatch, QWidget* parent = nullptr);
// A labelled slider reading "Толщина" ("thickness"); each drawing tool gives its own thickness message.
LabelledSlider* thickness_slider(std::int32_t value, std::int32_t lowest, std::int32_t highest, SliderMessage message,
                                 const Dispatch& dispatch, QWidget* parent = nullptr);

}  // namespace kavelo::desktop
