#pragma once

#include <array>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QFont>
#include <QIcon>
#include <QString>

class QApplication;

// The window's icon and the four Roboto faces, embedded in the program as resources.
namespace kavelo::desktop {

struct FontFace {
  const char* resource;  // the embedded TrueType file
  const char* style;     // the style name the font database gives the face
  int weight;            // 400 or 700
  bool italic;
};

// In the order they are registered: Regular, Bold, Italic, Bold Italic.
inline constexpr std::array<FontFace, 4> embedded_font_faces{{
    {":/kavelo/fonts/Roboto-Regular.ttf", "Regular", 400, false},
    {":/kavelo/fonts/Roboto-Bold.ttf", "Bold", 700, false},
    {":/kavelo/fonts/Roboto-Italic.ttf", "Italic", 400, true},
    {":/kavelo/fonts/Roboto-BoldItalic.ttf", "Bold Italic", 700, true},
}};

inline constexpr const char* window_icon_resource = ":/kavelo/icons/kavelo.png";

// Adds the faces to the application's font database in the table's order; the font ids, one per face,
// -1 for a face that failed to load.
std::vector<int> register_embedded_fonts();

// "Roboto", normal weight, stretch and style, 16 px.
QFont default_font();

// The icon of encoded image data: decoded whatever its format, converted to 8-bit RGBA and checked; none
// when any step fails.
std::optional<QIcon> window_icon_from_image_data(const QByteArray& data);
// The embedded icon; none when it cannot be decoded.
std::optional<QIcon> load_window_icon();

}  // namespace kavelo::desktop
