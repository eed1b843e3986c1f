#pragma once

#include <functional>

#include <QLabel>

#include "kavelo/app/view/tooltip_placement.hpp"

namespace kavelo::desktop {

// The dark tooltip: text at 12 px, padding 4 above and below and 8 at the sides, painted in the theme's
// tooltip style. It lives in the control's window, so it is kept inside the window.
class Tooltip : public QLabel {
 public:
  Tooltip(const QString& text, QWidget* window);
  // Places the shown tooltip again, for a popup that opened or moved after it was shown.
  void replace() const {
    if (replace_) replace_();
  }
  void set_replace(std::function<void()> replace) { replace_ = std::move(replace); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void()> replace_;
};

// The control with a tooltip shown while the pointer rests on it, centred under it (or right of it for
// the palette). An empty text returns the control unchanged, with no tooltip. Returns the control.
QWidget* with_tooltip(QWidget* control, const QString& text, app::TooltipSide side = app::TooltipSide::Below);

// Marks a widget as a popup: while it is shown, no tooltip covers it (a tooltip that would is moved over its
// control, or not shown).
void mark_as_popup(QWidget* popup);

// The tooltip currently attached to a control, or none.
Tooltip* tooltip_of(const QWidget* control);

}  // namespace kavelo::desktop
