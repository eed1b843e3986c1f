#pragma once

#include <string_view>

#include <QString>

#include "kavelo/app/theme/style_records.hpp"

class QLabel;
class QWidget;

namespace kavelo::desktop {

inline QString qt_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

enum class Weight : bool { Normal, Bold };

// A text at `pixel_size` in `color`; bold texts are "Roboto" bold. Presses go to the control under it.
QLabel* text_label(std::string_view text, int pixel_size, const app::theme::Color& color, QWidget* parent,
                   Weight weight = Weight::Normal);

// A plain bar of one colour, `width` × `height` (a negative size fills that direction); ignores presses.
QWidget* solid_bar(int width, int height, const app::theme::Color& color, QWidget* parent);

}  // namespace kavelo::desktop
