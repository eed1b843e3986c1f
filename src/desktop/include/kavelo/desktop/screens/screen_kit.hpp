#pragma once

#include <string_view>

#include <QString>
#include <QWidget>

#include "kavelo/app/state/records.hpp"
#include "kavelo/app/theme/style_records.hpp"
#include "kavelo/desktop/widgets/dispatch.hpp"

class QLayout;
class QLabel;
class QBoxLayout;

namespace kavelo::desktop {

class StyledButton;

// A container painted from a container style, without a shadow margin. Presses go to what is under it.
class Box : public QWidget {
 public:
  explicit Box(app::theme::ContainerStyle style, QWidget* parent = nullptr);
  void set_style(const app::theme::ContainerStyle& style);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  app::theme::ContainerStyle style_;
};

// An area that sends its message on a press; with enter and exit messages when given.
class PressArea : public QWidget {
 public:
  PressArea(MessageFactory press, Dispatch dispatch, QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  MessageFactory press_;
  Dispatch dispatch_;
};

// Deletes every item of a layout with its widgets and nested layouts.
void clear_layout(QLayout* layout);

// A column or row layout with the given margins (top, right, bottom, left as CSS) and spacing.
QBoxLayout* column_layout(QWidget* owner, int spacing, int vertical = 0, int horizontal = 0);
QBoxLayout* row_layout(QWidget* owner, int spacing, int vertical = 0, int horizontal = 0);

// The label at 14 px, padding 9/18, radius 10: primary white on #1A1A1A (#B5B5B5 when disabled), secondary
// #444444 on white with a 1 px #E2E2E2 border. A disabled button sends nothing.
StyledButton* form_button(std::string_view label, MessageFactory message, bool primary, bool enabled,
                          const Dispatch& dispatch, QWidget* parent = nullptr);
// Changes a form button's label and enabled flag.
void set_form_button(StyledButton* button, std::string_view label, bool enabled);

// The icon (15 × 15) and the label (13 px), spacing 8, padding 8/14, radius 8; primary near-black.
StyledButton* icon_label_button(std::string_view icon, std::string_view label, MessageFactory message, bool primary,
                                const Dispatch& dispatch, QWidget* parent = nullptr);
// The icon 16 × 16, padding 7; active (its key equals the current key) white on #1A1A1A.
StyledButton* view_toggle_button(std::string_view key, std::string_view current, std::string_view icon,
                                 MessageFactory message, const Dispatch& dispatch, QWidget* parent = nullptr);
// The label at 13 px, padding 9/12, on a quiet hover button.
StyledButton* text_button(std::string_view label, MessageFactory message, const Dispatch& dispatch,
                          QWidget* parent = nullptr);

// The first character of `name` upper-cased with full case mapping (at most three characters); empty for
// an empty name. Taken as typed: a leading space is the initial.
QString avatar_initial(std::string_view name);
// A circle of `diameter` in #1F4FD6 with the initial in white at `text_size`, or the picture drawn square.
QWidget* avatar_circle(const app::RgbaPictureHandle& picture, std::string_view name, int diameter, int text_size,
                       QWidget* parent = nullptr);

// The title (22 px bold) over the subtitle (14 px muted), spacing 4.
QWidget* page_header(std::string_view title, std::string_view subtitle, QWidget* parent = nullptr);
// A white bordered card (radius 12, padding 18): title 16 px bold, subtitle 13 px muted, 10 px, then content.
QWidget* section_card(std::string_view title, std::string_view subtitle, QWidget* content, QWidget* parent = nullptr);

}  // namespace kavelo::desktop
