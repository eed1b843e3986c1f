#pragma once

#include <string_view>

#include <QColor>

#include "kavelo/app/theme/style_records.hpp"

namespace kavelo::desktop {

inline QColor to_qcolor(const app::theme::Color& c) { return QColor::fromRgbF(c.r, c.g, c.b, c.a); }

// A "#RRGGBB" text as the palette writes it, in the toolkit's colour, always opaque.
QColor parse_hex_color_opaque(std::string_view text);

}  // namespace kavelo::desktop
