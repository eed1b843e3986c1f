/*
 * Follows embedded pictures from text to pixels: Base64 text is decoded leniently, an image
 * element's href is turned into a DecodedImage, and a mask's red bytes scale the alpha of another
 * image. The first two steps are checked against tables of texts, the mask step on synthetic
 * images whose bytes are set so that a wrong row or column shows in the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "document/data_uri.hpp"
#include "walk_fixture.hpp"

namespace quillmere::plugins::pdf {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(LenientBase64, SkipsStrayCharactersAndStopsAtPadding) {
  struct Case {
    const char* name;
    const char* text;
    std::string decoded;
  };
  // Each accepted character adds six bits and whole bytes come out: the seven of aGVsbG8 hold 42
  // bits, five bytes with two bits over, and the eight of aGVsbG8x hold 48, six bytes. One
  // character alone falls short of a byte.
  const std::vector<Case> cases = {
      {"plain", "aGVsbG8=", "hello"},
      {"no padding", "aGVsbG8", "hello"},
      {"line breaks and spaces", "aGVs\r\n  bG8=", "hello"},
      {"url-safe characters are skipped, not mapped", "aG-VsbG_8", "hello"},
      {"the first = ends the data", "aGk=aGVsbG8=", "hi"},
      {"leftover bits are dropped", "aGVsbG8x", "hello1"},
      {"a single character gives no byte", "a", ""},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_base64_lenient(c.text), bytes_of(c.decoded)) << c.name;
  }
}

TEST(DataUriImage, DecodesWhatFollowsBase64Comma) {
  struct Case {
    const char* name;
    std::string href;
    bool decoded;
  };
  const std::string png = testing::png_3x2_base64;
  // What counts is the marker "base64," in the href: no media type is needed before it, and the
  // bytes after it must decode as an image.
  const std::vector<Case> cases = {
      {"a PNG data URI", "data:image/png;base64," + png, true},
      {"any prefix is accepted", "whatever base64," + png, true},
      {"a network address", "https://example.com/page.png", false},
      {"no Base64 marker", "data:image/png," + png, false},
      {"no bytes after the marker", "data:image/png;base64,", false},
      {"bytes that are no image", "data:image/png;base64,aGVsbG8=", false},
  };
  for (const Case& c : cases) {
    pugi::xml_document document;
    pugi::xml_node image = document.append_child("image");
    image.append_attribute("href") = c.href.c_str();
    const auto decoded = decode_data_uri_image(image);
    EXPECT_EQ(decoded.has_value(), c.decoded) << c.name;
  }
  pugi::xml_document document;
  EXPECT_FALSE(decode_data_uri_image(document.append_child("image"))) << "no href";
}

DecodedImage filled(std::uint32_t width, std::uint32_t height, std::uint8_t alpha) {
  // Width is widened before the product, so large sizes are not cut to 32 bits.
  DecodedImage image{std::vector<std::uint8_t>(std::size_t{width} * height * 4, 7), width, height};
  for (std::size_t at = 3; at < image.pixels.size(); at += 4) image.pixels[at] = alpha;
  return image;
}

std::vector<std::uint8_t> alphas(const DecodedImage& image) {
  std::vector<std::uint8_t> result;
  for (std::size_t at = 3; at < image.pixels.size(); at += 4) result.push_back(image.pixels[at]);
  return result;
}

TEST(ImageMask, MultipliesAlphaByTheProportionalRedByte) {
  // A 2 × 3 mask over a 4 × 2 image: columns 0–1 take mask column 0, 2–3 column 1; row 1 takes mask row 1.
  DecodedImage mask = filled(2, 3, 255);
  // Image row 1 takes mask row 1 · 3 / 2 = 1, so the last mask row goes unread. The products are
  // cut, not rounded: 200 · 150 / 255 = 117.6 gives 117 and 200 · 210 / 255 = 164.7 gives 164.
  const std::uint8_t reds[3][2] = {{50, 150}, {110, 210}, {170, 255}};
  for (std::uint32_t row = 0; row < 3; ++row) {
    for (std::uint32_t column = 0; column < 2; ++column) mask.pixels[(row * 2 + column) * 4] = reds[row][column];
  }
  DecodedImage image = filled(4, 2, 200);
  apply_image_mask(image, mask);
  EXPECT_EQ(alphas(image), (std::vector<std::uint8_t>{39, 39, 117, 117, 86, 86, 164, 164}));
  for (std::size_t at = 0; at < image.pixels.size(); at += 4) EXPECT_EQ(image.pixels[at], 7) << "colour kept";
}

TEST(ImageMask, LeavesImagesItCannotPairUnchanged) {
  struct Case {
    const char* name;
    DecodedImage mask;
  };
  DecodedImage short_mask = filled(2, 2, 255);
  // Two by two pixels need 16 bytes; 8 remain, so reading by the stated size would run past the
  // end.
  short_mask.pixels.resize(8);
  const std::vector<Case> cases = {
      {"a mask without width", DecodedImage{{}, 0, 3}},
      {"a mask without height", DecodedImage{{}, 3, 0}},
      {"a mask with fewer bytes than its size", short_mask},
  };
  for (const Case& c : cases) {
    DecodedImage image = filled(2, 2, 200);
    apply_image_mask(image, c.mask);
    EXPECT_EQ(alphas(image), (std::vector<std::uint8_t>(4, 200))) << c.name;
  }
}

// 99 999 · 50 000 passes 2^32: in 32 bits row 99 999 would take mask row 7 049 instead of 49 999.
TEST(ImageMask, TallImagesPickTheirRowsWithoutOverflow) {
  DecodedImage mask = filled(1, 50'000, 255);
  // The remainder by 251 fits a byte and tells the rows in question apart: 49 999 gives 50, 7 049
  // gives 21. With an image alpha of 255 the product divided by 255 is the mask byte itself.
  for (std::uint32_t row = 0; row < mask.height; ++row) mask.pixels[std::size_t{row} * 4] = static_cast<std::uint8_t>(row % 251);
  DecodedImage image = filled(1, 100'000, 255);
  apply_image_mask(image, mask);
  EXPECT_EQ(image.pixels[std::size_t{99'999} * 4 + 3], 49'999 % 251);
  EXPECT_EQ(image.pixels[std::size_t{99'996} * 4 + 3], 49'998 % 251);
  EXPECT_EQ(image.pixels[std::size_t{3} * 4 + 3], 1);
}

}  // namespace
}  // namespace quillmere::plugins::pdf
