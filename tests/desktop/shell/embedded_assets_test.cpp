/*
 * Checks that the fonts and the window icon built into the program can be loaded and are what the
 * tables and names promise. The fonts are tested twice over: as registered with Qt's font
 * database, and as raw files.
 */
#include "kavelo/desktop/shell/embedded_assets.hpp"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>

#include <gtest/gtest.h>

namespace kavelo::desktop {
namespace {

TEST(EmbeddedFonts, TheFourRobotoFacesRegisterInOrder) {
  const std::vector<int> ids = register_embedded_fonts();
  ASSERT_EQ(ids.size(), embedded_font_faces.size());
  for (std::size_t index = 0; index < ids.size(); ++index) {
    const FontFace& face = embedded_font_faces[index];
    ASSERT_GE(ids[index], 0) << face.resource;
    // Ids that grow along the table show that the faces were registered in table order.
    if (index > 0) {
      EXPECT_GT(ids[index], ids[index - 1]) << "registered out of order: " << face.resource;
    }
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(ids[index]), QStringList{QStringLiteral("Roboto")});
    // The embedded file is the face the table names.
    QFile file(QString::fromLatin1(face.resource));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << face.resource;
    // QRawFont reads the bytes without the font database, so weight and style come from the file
    // itself.
    const QRawFont raw(file.readAll(), 16);
    ASSERT_TRUE(raw.isValid()) << face.resource;
    EXPECT_EQ(raw.weight(), face.weight) << face.resource;
    EXPECT_EQ(raw.style() == QFont::StyleItalic, face.italic) << face.resource;
  }
}

TEST(EmbeddedFonts, DefaultFontIsRobotoAt16Pixels) {
  // Repeated here so that the test also passes when run alone.
  register_embedded_fonts();
  const QFont font = default_font();
  EXPECT_EQ(font.pixelSize(), 16);
  EXPECT_EQ(font.weight(), QFont::Normal);
  EXPECT_EQ(font.style(), QFont::StyleNormal);
  // QFontInfo names the font really matched; QFont would only repeat the family asked for.
  EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Roboto"));
}

TEST(WindowIconAsset, EmbeddedIconDecodesAt512) {
  const auto icon = load_window_icon();
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->pixmap(QSize(512, 512)).size(), QSize(512, 512));
  QFile file(QString::fromLatin1(window_icon_resource));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QImage image = QImage::fromData(file.readAll());
  EXPECT_EQ(image.size(), QSize(512, 512));
  EXPECT_TRUE(image.hasAlphaChannel());
}

TEST(WindowIconAsset, UndecodableDataGivesNoIcon) {
  // The eight bytes of the PNG signature and six of rubbish make 14: recognised as PNG, but not
  // decodable.
  EXPECT_FALSE(window_icon_from_image_data(QByteArray("\x89PNG\r\n\x1a\nbroken", 14)).has_value());
  EXPECT_FALSE(window_icon_from_image_data(QByteArray()).has_value());
}

}  // namespace
}  // namespace kavelo::desktop
