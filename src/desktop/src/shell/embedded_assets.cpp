/*
 * Registers the embedded fonts, supplies the default font and turns the embedded icon into a QIcon
 * by way of the app layer's RGBA record. The font and pixmap calls need a QGuiApplication to exist
 * first.
 */
#include "kavelo/desktop/shell/embedded_assets.hpp"

#include <cstring>

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPixmap>

#include "kavelo/app/shell/startup.hpp"

namespace kavelo::desktop {

std::vector<int> register_embedded_fonts() {
  std::vector<int> ids;
  ids.reserve(embedded_font_faces.size());
  for (const FontFace& face : embedded_font_faces) {
    // addApplicationFont gives -1 for a face it cannot load; that is stored too, so ids stay in
    // step with embedded_font_faces.
    ids.push_back(QFontDatabase::addApplicationFont(QString::fromLatin1(face.resource)));
  }
  return ids;
}

QFont default_font() {
  QFont font(QStringLiteral("Roboto"));
  font.setWeight(QFont::Normal);
  font.setStretch(QFont::Unstretched);
  font.setStyle(QFont::StyleNormal);
  font.setPixelSize(16);
  return font;
}

std::optional<QIcon> window_icon_from_image_data(const QByteArray& data) {
  const QImage decoded = QImage::fromData(data);
  if (decoded.isNull()) return std::nullopt;
  // This format fixes the byte order as R, G, B, A, four bytes per pixel, which the row copy below
  // relies on.
  const QImage rgba = decoded.convertToFormat(QImage::Format_RGBA8888);
  // Rows without their padding, as the icon record holds them.
  const auto row_bytes = static_cast<std::size_t>(rgba.width()) * 4;
  std::vector<std::uint8_t> pixels(row_bytes * static_cast<std::size_t>(rgba.height()));
  for (int row = 0; row < rgba.height(); ++row) {
    std::memcpy(pixels.data() + row_bytes * static_cast<std::size_t>(row), rgba.constScanLine(row), row_bytes);
  }
  const auto icon = app::window_icon_from_rgba(static_cast<std::uint32_t>(rgba.width()),
                                               static_cast<std::uint32_t>(rgba.height()), std::move(pixels));
  if (!icon) return std::nullopt;
  // This QImage borrows the record's buffer, so `icon` must outlive it. The stride is explicit: a
  // width of 32 gives 128 bytes per row.
  const QImage image(icon->rgba.data(), static_cast<int>(icon->width), static_cast<int>(icon->height),
                     static_cast<qsizetype>(icon->width) * 4, QImage::Format_RGBA8888);
  // QPixmap::fromImage copies the pixels, so the record may go.
  return QIcon(QPixmap::fromImage(image));
}

std::optional<QIcon> load_window_icon() {
  QFile file(QString::fromLatin1(window_icon_resource));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return window_icon_from_image_data(file.readAll());
}

}  // namespace kavelo::desktop
