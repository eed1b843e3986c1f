#pragma once

#include <QString>

class QApplication;
class QScrollArea;
class QWidget;

namespace kavelo::desktop {

// The defaults of the widgets that take no named style: 10 px scroll bars and plain inputs. Everything with a
// style of the theme paints itself.
QString default_style_sheet();
// The light look of the whole application: the Fusion style, a light palette and the default style sheet.
void apply_theme(QApplication& application);

// A vertically scrolling area around `content`, which takes the area's width; no frame, no background.
QScrollArea* scroll_area(QWidget* content, QWidget* parent = nullptr);

}  // namespace kavelo::desktop
