#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <limits>
#include <vector>

#include <jpeglib.h>

#include "image_libraries.hpp"
#include "image_limits.hpp"
#include "quillmere/utils/image_decode.hpp"

namespace quillmere::utils {
namespace {

// libjpeg's error manager with a way out: the decoder leaves by longjmp, so this holds plain data only.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf exit;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_fail(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->exit, 1);
}

// Corrupt-data warnings would otherwise go to stderr; a damaged image still decodes as far as it can.
void jpeg_quiet(j_common_ptr, int) {}

// Adobe's CMYK JPEGs store their inks inverted: 255 is no ink.
void cmyk_row_to_rgba(const std::uint8_t* cmyk, std::uint8_t* rgba, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x, cmyk += 4, rgba += 4) {
    const unsigned k = cmyk[3];
    rgba[0] = static_cast<std::uint8_t>(cmyk[0] * k / 255);
    rgba[1] = static_cast<std::uint8_t>(cmyk[1] * k / 255);
    rgba[2] = static_cast<std::uint8_t>(cmyk[2] * k / 255);
    rgba[3] = 255;
  }
}

// Failures leave through `errors.exit`; warnings are dropped.
void attach_jpeg_errors(jpeg_decompress_struct& info, JpegErrors& errors) {
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpeg_fail;
  errors.manager.emit_message = jpeg_quiet;
}

// Reads the header of `bytes`. The library may leave through the caller's setjmp here: this frame holds
// plain values only.
void start_jpeg_reading(jpeg_decompress_struct& info, std::span<const std::uint8_t> bytes) {
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
}

// The decoding itself. What outlives a longjmp (the image, the scratch row) lives in the caller's frame;
// this frame holds plain values only, so leaving it through the error handler skips no destructor.
bool decode_jpeg(std::span<const std::uint8_t> bytes, const PngLimits& limits, JpegErrors& errors,
                 jpeg_decompress_struct& info, RgbaImage& image, std::vector<std::uint8_t>& scratch) {
  attach_jpeg_errors(info, errors);
  if (setjmp(errors.exit)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  start_jpeg_reading(info, bytes);
  const bool inked = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = inked ? JCS_CMYK : JCS_EXT_RGBA;
  const std::uint32_t width = info.image_width;
  const std::uint32_t height = info.image_height;
  if (exceeds_image_limits(width, height, limits)) {
    std::strcpy(errors.message, "image too large");
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  if (info.output_width != width || info.output_height != height || info.output_components != 4) {
    std::strcpy(errors.message, "unexpected output layout");
    jpeg_destroy_decompress(&info);
    return false;
  }
  image.width = width;
  image.height = height;
  image.pixels.resize(std::size_t{width} * height * 4);
  if (inked) scratch.resize(std::size_t{width} * 4);
  while (info.output_scanline < height) {
    std::uint8_t* row = image.pixels.data() + std::size_t{info.output_scanline} * width * 4;
    JSAMPROW target = inked ? scratch.data() : row;
    if (jpeg_read_scanlines(&info, &target, 1) != 1) {
      std::strcpy(errors.message, "unexpected end of data");
      jpeg_destroy_decompress(&info);
      return false;
    }
    if (inked) cmyk_row_to_rgba(scratch.data(), row, width);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// The header's exif_data_get_entry is a macro that calls the library by its linked name; this walks the
// same directories in the same order through the loaded function.
ExifEntry* exif_entry(const Libexif& library, ExifData* exif, ExifTag tag) {
  for (const ExifIfd directory : {EXIF_IFD_0, EXIF_IFD_1, EXIF_IFD_EXIF, EXIF_IFD_GPS, EXIF_IFD_INTEROPERABILITY}) {
    if (ExifEntry* entry = library.exif_content_get_entry(exif->ifd[directory], tag)) return entry;
  }
  return nullptr;
}

// The EXIF orientation tag (1 to 8) of the file's APP1 segment; 1 (upright) without one or for any other
// value.
int exif_orientation(const Libexif& library, std::span<const std::uint8_t> bytes) {
  const std::size_t readable = std::min<std::size_t>(bytes.size(), std::numeric_limits<unsigned int>::max());
  ExifData* exif = library.exif_data_new_from_data(bytes.data(), static_cast<unsigned int>(readable));
  if (exif == nullptr) return 1;
  int orientation = 1;
  if (ExifEntry* entry = exif_entry(library, exif, EXIF_TAG_ORIENTATION);
      entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->size >= 2) {
    const int value = library.exif_get_short(entry->data, library.exif_data_get_byte_order(exif));
    if (value >= 1 && value <= 8) orientation = value;
  }
  library.exif_data_unref(exif);
  return orientation;
}

// Where the pixel at (x, y) of the upright picture comes from in the stored one (width w, height h).
struct StoredPixel {
  std::size_t x;
  std::size_t y;
};
StoredPixel stored_pixel_for(int orientation, std::size_t x, std::size_t y, std::size_t w, std::size_t h) {
  switch (orientation) {
    case 2: return {w - 1 - x, y};          // mirrored left to right
    case 3: return {w - 1 - x, h - 1 - y};  // turned half way
    case 4: return {x, h - 1 - y};          // mirrored top to bottom
    case 5: return {y, x};                  // mirrored about the main diagonal
    case 6: return {y, h - 1 - x};          // stored a quarter turn anticlockwise
    case 7: return {w - 1 - y, h - 1 - x};  // mirrored about the other diagonal
    case 8: return {w - 1 - y, x};          // stored a quarter turn clockwise
    default: return {x, y};
  }
}

RgbaImage orient_upright(RgbaImage stored, int orientation) {
  if (orientation == 1) return stored;
  const std::size_t w = stored.width;
  const std::size_t h = stored.height;
  const bool turned = orientation >= 5;
  RgbaImage upright{turned ? stored.height : stored.width, turned ? stored.width : stored.height,
                    std::vector<std::uint8_t>(stored.pixels.size())};
  for (std::size_t y = 0; y < upright.height; ++y) {
    for (std::size_t x = 0; x < upright.width; ++x) {
      const StoredPixel from = stored_pixel_for(orientation, x, y, w, h);
      std::memcpy(upright.pixels.data() + (y * upright.width + x) * 4, stored.pixels.data() + (from.y * w + from.x) * 4,
                  4);
    }
  }
  return upright;
}

bool read_jpeg_header(std::span<const std::uint8_t> bytes, JpegErrors& errors, jpeg_decompress_struct& info,
                      ImageSize& size) {
  attach_jpeg_errors(info, errors);
  if (setjmp(errors.exit)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  start_jpeg_reading(info, bytes);
  size.width = info.image_width;
  size.height = info.image_height;
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

std::expected<ImageSize, std::string> jpeg_image_size(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) {
    return std::unexpected(std::string("not a JPEG image"));
  }
  JpegErrors errors{};
  jpeg_decompress_struct info{};
  ImageSize size;
  if (!read_jpeg_header(bytes, errors, info, size)) return std::unexpected(std::string(errors.message));
  return size;
}

std::expected<RgbaImage, std::string> decode_jpeg_rgba(std::span<const std::uint8_t> bytes,
                                                       const PngLimits& limits) {
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) {
    return std::unexpected(std::string("not a JPEG image"));
  }
  // Without the library the orientation is unknown and the picture could come out turned: it fails before
  // any decoding.
  const auto& exif = libexif();
  if (!exif) return std::unexpected(exif.error());
  JpegErrors errors{};
  jpeg_decompress_struct info{};
  RgbaImage image;
  std::vector<std::uint8_t> scratch;
  if (!decode_jpeg(bytes, limits, errors, info, image, scratch)) return std::unexpected(std::string(errors.message));
  return orient_upright(std::move(image), exif_orientation(*exif, bytes));
}

}  // namespace quillmere::utils
