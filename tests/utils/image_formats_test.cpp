// WebP, TIFF, GIF and EXIF-oriented JPEG through decode_image_rgba, each from a file written here.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <webp/encode.h>

#include "quillmere/utils/image_decode.hpp"
#include "support/gif_writer.hpp"
#include "support/test_folder.hpp"

namespace {

using quillmere::utils::decode_image_rgba;
using quillmere::utils::ImageFormat;
using quillmere::utils::PngLimits;
using quillmere::utils::RgbaImage;
using quillmere::utils::sniff_image_format;

// A 2 × 2 picture with four distinct pixels, the last half transparent.
RgbaImage four_pixel_picture() {
  return RgbaImage{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 200, 100, 50, 128}};
}

std::vector<std::uint8_t> webp_lossless(const RgbaImage& image) {
  std::uint8_t* output = nullptr;
  // The encoder allocates the output itself, so the bytes are copied into the vector and the
  // buffer goes back through WebPFree. The stride is in bytes: 2 pixels of 4 bytes make 8.
  const std::size_t size = WebPEncodeLosslessRGBA(image.pixels.data(), static_cast<int>(image.width),
                                                  static_cast<int>(image.height), static_cast<int>(image.width * 4),
                                                  &output);
  std::vector<std::uint8_t> bytes(output, output + size);
  WebPFree(output);
  return bytes;
}

// Writes the picture to the given path and reads the file back as bytes. The parent folder must
// exist, and removing the file is left to the caller.
std::vector<std::uint8_t> tiff_rgba(const RgbaImage& image, const std::filesystem::path& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  // Marks the fourth sample as unassociated alpha, meaning that the colours are stored without
  // being multiplied by it.
  const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  for (std::uint32_t row = 0; row < image.height; ++row) {
    // libtiff takes a non-const buffer for writing, hence the cast on a picture that is passed as
    // const.
    auto* line = const_cast<std::uint8_t*>(image.pixels.data() + std::size_t{row} * image.width * 4);
    TIFFWriteScanline(tiff, line, row, 0);
  }
  // Closing writes out the directory and any pending data, so it has to happen before the file is
  // read back.
  TIFFClose(tiff);
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// An EXIF APP1 body holding only the orientation tag, little-endian.
std::vector<std::uint8_t> exif_orientation_segment(std::uint8_t orientation) {
  // The tag 0x0112 appears as 0x12, 0x01 because "II" announces little-endian. The value is a
  // SHORT in a four-byte field, so it fills the first two bytes and the rest is padding.
  return {'E', 'x', 'i', 'f', 0, 0,           // EXIF header
          'I', 'I', 42, 0, 8, 0, 0, 0,        // TIFF header, first directory at 8
          1, 0,                                // one entry
          0x12, 0x01, 3, 0, 1, 0, 0, 0, orientation, 0, 0, 0,  // orientation, SHORT, count 1
          0, 0, 0, 0};                         // no next directory
}

// A 16 × 8 JPEG, left half red and right half blue, without chroma subsampling, with an orientation tag.
std::vector<std::uint8_t> jpeg_with_orientation(std::uint8_t orientation) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The error handler has to be in place before jpeg_create_compress, which may already report
  // through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer the library allocates the memory itself. The pointer and size are final
  // only after jpeg_finish_compress, so the bytes are copied after that and the buffer is released
  // with free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = 16;
  info.image_height = 8;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first. They also reset quality and
  // sampling, so both are adjusted only afterwards.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  // Equal factors keep colour at full resolution; halving it could smear red and blue into each
  // other at the middle.
  for (int c = 0; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  const auto segment = exif_orientation_segment(orientation);
  // Extra markers are accepted only between jpeg_start_compress and the first scanline.
  jpeg_write_marker(&info, JPEG_APP0 + 1, segment.data(), static_cast<unsigned int>(segment.size()));
  std::vector<std::uint8_t> row(16 * 3);
  // Pixel 7 is still (255, 0, 0) and pixel 8 is already (0, 0, 255); green keeps the zero it was
  // created with.
  for (int x = 0; x < 16; ++x) {
    row[x * 3 + 0] = x < 8 ? 255 : 0;
    row[x * 3 + 2] = x < 8 ? 0 : 255;
  }
  // jpeg_write_scanlines advances next_scanline, which ends the loop after eight identical rows.
  while (info.next_scanline < info.image_height) {
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

// The wide thresholds absorb JPEG rounding. Coordinates are not checked, so callers confirm the
// image's size first.
bool is_red(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
  return p[0] > 200 && p[2] < 50;
}

TEST(DecodeImageFormats, WebpKeepsItsPixelsAndAlpha) {
  const auto bytes = webp_lossless(four_pixel_picture());
  EXPECT_EQ(sniff_image_format(bytes), ImageFormat::Webp);
  const auto image = decode_image_rgba(bytes);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 2u);
  // Exact equality holds because no pixel has zero alpha; WebP's lossless encoder may change the
  // colours of fully transparent pixels.
  EXPECT_EQ(image->pixels, four_pixel_picture().pixels);
  const auto refused = decode_image_rgba(bytes, PngLimits{.max_width = 1});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "image too large");
}

TEST(DecodeImageFormats, TiffFromMemoryHasStraightAlpha) {
  const auto folder = kavelo::testing::temp_folder_for_test("kavelo-tiff-");
  std::filesystem::create_directories(folder);
  const auto bytes = tiff_rgba(four_pixel_picture(), folder / "picture.tiff");
  // The bytes are in memory by now, so everything below decodes without the file.
  std::filesystem::remove_all(folder);
  EXPECT_EQ(sniff_image_format(bytes), ImageFormat::Tiff);
  const auto image = decode_image_rgba(bytes);
  ASSERT_TRUE(image) << image.error();
  ASSERT_EQ(image->pixels.size(), 16u);
  for (std::size_t at = 0; at < 16; ++at) {
    // One step of rounding is allowed. Colours left multiplied by alpha would miss by far: 200 at
    // alpha 128 would come out near 100.
    EXPECT_NEAR(image->pixels[at], four_pixel_picture().pixels[at], 1) << at;
  }
  std::vector<std::uint8_t> truncated(bytes.begin(), bytes.begin() + 20);
  EXPECT_FALSE(decode_image_rgba(truncated));
}

TEST(DecodeImageFormats, GifGivesItsFirstComposedFrame) {
  kavelo::test::GifTestFile file{3, 1, {{255, 0, 0}, {0, 0, 255}}, {}};
  // The second frame is blue, so returning the last frame instead of the first would show.
  file.frames = {kavelo::test::solid_gif_frame(3, 1, 0), kavelo::test::solid_gif_frame(3, 1, 1)};
  const auto image = decode_image_rgba(kavelo::test::write_gif(file));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->pixels, (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
}

// The stored picture is 16 × 8 with red on the left; each orientation says how to turn it upright.
TEST(DecodeImageFormats, JpegIsTurnedUprightByItsExifOrientation) {
  struct Case {
    std::uint8_t orientation;
    std::uint32_t width;
    std::uint32_t height;
    // Where red ends up: a probe inside the red half and one inside the blue half.
    std::uint32_t red_x, red_y, blue_x, blue_y;
  };
  // Orientation 6, for example, moves stored pixel (x, y) to (7 - y, x), so the red pixel (2, 3)
  // lands on the probe (4, 2). Orientations 5 to 8 swap the sides, giving 8 × 16.
  const Case cases[] = {
      {1, 16, 8, 2, 4, 13, 4},  // as stored
      {2, 16, 8, 13, 4, 2, 4},  // mirrored: red on the right
      {3, 16, 8, 13, 4, 2, 4},  // half turn: red on the right
      {4, 16, 8, 2, 4, 13, 4},  // flipped top to bottom: red stays left
      {5, 8, 16, 4, 2, 4, 13},  // transposed: red on top
      {6, 8, 16, 4, 2, 4, 13},  // quarter turn clockwise: the left edge becomes the top
      {7, 8, 16, 4, 13, 4, 2},  // transverse: red at the bottom
      {8, 8, 16, 4, 13, 4, 2},  // quarter turn anticlockwise: the left edge becomes the bottom
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.orientation));
    const auto image = decode_image_rgba(jpeg_with_orientation(c.orientation));
    ASSERT_TRUE(image) << image.error();
    ASSERT_EQ(image->width, c.width);
    ASSERT_EQ(image->height, c.height);
    EXPECT_TRUE(is_red(*image, c.red_x, c.red_y));
    EXPECT_FALSE(is_red(*image, c.blue_x, c.blue_y));
  }
}

}  // namespace

namespace {

std::vector<std::uint8_t> format_fixture_bytes(const std::string& name) {
  std::ifstream file(std::filesystem::path(KAVELO_FIXTURES_DIR) / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A BMP with only its two headers: `info` is the info header's size, the sides as that header stores them.
std::vector<std::uint8_t> bmp_header(std::uint32_t info, std::int32_t width, std::int32_t height) {
  // The minimum of 12 gives 26 bytes, which is just where two four-byte sides starting at offset
  // 18 end, so the writes below stay in range even for a smaller info value.
  std::vector<std::uint8_t> bytes(14 + std::max<std::uint32_t>(info, 12), 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  // Writes the lowest byte first: 640 is 0x280 and becomes 0x80, 0x02, 0, 0.
  const auto put = [&](std::size_t at, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put(14, info, 4);
  // The 12-byte header stores its sides in two bytes each, larger ones in four, which also moves
  // the height from offset 20 to 22.
  const int side = info == 12 ? 2 : 4;
  put(18, static_cast<std::uint32_t>(width), side);
  // A negative height keeps its two's complement bits, so -7 is stored as 0xFFFFFFF9; that is how
  // a BMP says its rows run from the top.
  put(18 + side, static_cast<std::uint32_t>(height), side);
  return bytes;
}

}  // namespace

// Every format's header gives its size without a pixel decoded, a file cut after its header included.
TEST(ReadImageSize, EachFormatFromItsHeader) {
  using quillmere::utils::read_image_size;
  const auto folder = kavelo::testing::temp_folder_for_test("kavelo-size-");
  std::filesystem::create_directories(folder);
  const auto tiff = tiff_rgba(four_pixel_picture(), folder / "picture.tiff");
  std::filesystem::remove_all(folder);
  kavelo::test::GifTestFile gif{3, 1, {{255, 0, 0}, {0, 0, 255}}, {}};
  gif.frames = {kavelo::test::solid_gif_frame(3, 1, 0)};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t width;
    std::uint32_t height;
  };
  // Zero sides mean that the expected size is taken from the decoded picture further down. The
  // JPEG with orientation 6 reports its stored 16 × 8, whereas decode_image_rgba turns the same
  // file into 8 × 16, so the two sizes must not be mixed.
  const Case cases[] = {
      {"png", format_fixture_bytes("png/grey.png"), 0, 0},
      {"png claiming more than it holds", format_fixture_bytes("png/huge_dimensions.png"), 100000, 100000},
      {"jpeg", format_fixture_bytes("jpeg/red_8x4.jpg"), 8, 4},
      {"jpeg turned by EXIF, stored size", jpeg_with_orientation(6), 16, 8},
      {"webp", webp_lossless(four_pixel_picture()), 2, 2},
      {"tiff", tiff, 2, 2},
      {"gif", kavelo::test::write_gif(gif), 3, 1},
      {"bmp", bmp_header(40, 640, 480), 640, 480},
      {"bmp stored top-down", bmp_header(40, 5, -7), 5, 7},
      {"bmp with the old core header", bmp_header(12, 9, 3), 9, 3},
  };
  // Decoding the grey fixture fully gives an independent reference for the size read from its
  // header.
  const auto grey = quillmere::utils::decode_png_rgba(format_fixture_bytes("png/grey.png"));
  ASSERT_TRUE(grey) << grey.error();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto size = read_image_size(c.bytes);
    ASSERT_TRUE(size) << size.error();
    EXPECT_EQ(size->width, c.width == 0 ? grey->width : c.width);
    EXPECT_EQ(size->height, c.height == 0 ? grey->height : c.height);
  }
}

TEST(ReadImageSize, BrokenOrSizelessHeadersGiveAReason) {
  using quillmere::utils::read_image_size;
  const std::vector<std::uint8_t> png = format_fixture_bytes("png/grey.png");
  // Twenty bytes cover the signature (8), the chunk's length and type (8) and the width (4), so
  // the cut falls right before the height.
  const std::vector<std::uint8_t> cut_png(png.begin(), png.begin() + 20);
  std::vector<std::uint8_t> bad_crc = png;
  // The offset is 8 for the signature, 8 for length and type, and 13 for the IHDR data, which
  // makes 29.
  bad_crc[29] ^= 0xFF;  // the IHDR's CRC
  const std::vector<std::uint8_t> jpeg = format_fixture_bytes("jpeg/red_8x4.jpg");
  // Four bytes reach past the start marker but not as far as a frame header, which is where a JPEG
  // keeps its size.
  const std::vector<std::uint8_t> cut_jpeg(jpeg.begin(), jpeg.begin() + 4);
  const std::vector<std::uint8_t> not_image = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  // The width is complete here but the height is missing; the next one has both sides, with a
  // width of zero.
  const std::vector<std::uint8_t> short_gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0};
  const std::vector<std::uint8_t> empty_gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 5, 0};
  // Among the BMPs, a zero or negative width is refused, although a negative height is valid. The
  // last one has usable sides but an info header size of 20.
  for (const auto& bytes : {std::vector<std::uint8_t>{}, cut_png, bad_crc, cut_jpeg, not_image, short_gif, empty_gif,
                            bmp_header(40, 0, 5), bmp_header(40, -3, 5), bmp_header(20, 3, 5)}) {
    const auto size = read_image_size(bytes);
    ASSERT_FALSE(size) << size->width << "x" << size->height;
    EXPECT_FALSE(size.error().empty());
  }
}
