#include "quillmere/utils/png_image.hpp"

#include <csetjmp>
#include <cstring>

#include <png.h>

#include "image_limits.hpp"

namespace quillmere::utils {
namespace {

// Where the decoder reads from and what it reports; plain data only, as libpng leaves by longjmp.
struct Source {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at;
  char message[256];
};

void read_bytes(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  if (count > source->size - source->at) png_error(png, "unexpected end of file");
  std::memcpy(out, source->data + source->at, count);
  source->at += count;
}

void on_error(png_structp png, png_const_charp message) {
  auto* source = static_cast<Source*>(png_get_error_ptr(png));
  std::strncpy(source->message, message != nullptr ? message : "decoding failed", sizeof source->message - 1);
  source->message[sizeof source->message - 1] = '\0';
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// The read and info structs of one reading, with this file's handlers; false, with the message set and
// nothing left allocated, when either cannot be made.
bool create_png_reader(Source& source, png_structp& png, png_infop& info) {
  png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, on_error, on_warning);
  if (png == nullptr) {
    std::strcpy(source.message, "out of memory");
    return false;
  }
  info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::strcpy(source.message, "out of memory");
    return false;
  }
  return true;
}

// Sets the limits and reads the chunks up to the first IDAT. libpng may leave through the caller's setjmp
// here: this frame holds only plain values.
void read_png_info(png_structp png, png_infop info, Source& source, png_uint_32 max_width, png_uint_32 max_height,
               png_alloc_size_t max_chunk_bytes) {
  png_set_user_limits(png, max_width, max_height);
  png_set_chunk_malloc_max(png, max_chunk_bytes);
  png_set_chunk_cache_max(png, 128);
  png_set_read_fn(png, &source, read_bytes);
  png_read_info(png, info);
}

// The decoding itself. Everything that outlives a longjmp out of libpng lives in the caller's frame; this
// frame holds only plain values, so leaving it through the error handler skips no destructor.
bool decode(Source& source, const PngLimits& limits, RgbaImage& image, std::vector<png_bytep>& rows) {
  png_structp png = nullptr;
  png_infop info = nullptr;
  if (!create_png_reader(source, png, info)) return false;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  read_png_info(png, info, source, limits.max_width, limits.max_height, limits.max_chunk_bytes);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (std::uint64_t{width} * height * 4 > limits.max_pixel_bytes) png_error(png, "image too large");

  const int depth = png_get_bit_depth(png, info);
  const int colour = png_get_color_type(png, info);
  if (depth == 16) png_set_strip_16(png);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // no effect where alpha is already there
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t{width} * 4) png_error(png, "unexpected row layout");

  image.width = width;
  image.height = height;
  image.pixels.resize(std::size_t{width} * height * 4);
  rows.resize(height);
  for (png_uint_32 row = 0; row < height; ++row) rows[row] = image.pixels.data() + std::size_t{row} * width * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// The header alone: libpng reads chunks up to the first IDAT and stops there, so nothing of the pixel data
// is read or sized.
bool read_header(Source& source, ImageSize& size) {
  png_structp png = nullptr;
  png_infop info = nullptr;
  if (!create_png_reader(source, png, info)) return false;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  read_png_info(png, info, source, PNG_USER_WIDTH_MAX, PNG_USER_HEIGHT_MAX, PngLimits{}.max_chunk_bytes);
  size.width = png_get_image_width(png, info);
  size.height = png_get_image_height(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

std::expected<ImageSize, std::string> png_image_size(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return std::unexpected(std::string("not a PNG image"));
  Source source{bytes.data(), bytes.size(), 0, {}};
  ImageSize size;
  if (!read_header(source, size)) return std::unexpected(std::string(source.message));
  return size;
}

std::expected<RgbaImage, std::string> decode_png_rgba(std::span<const std::uint8_t> bytes, const PngLimits& limits) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return std::unexpected(std::string("not a PNG image"));
  Source source{bytes.data(), bytes.size(), 0, {}};
  RgbaImage image;
  std::vector<png_bytep> rows;
  if (!decode(source, limits, image, rows)) return std::unexpected(std::string(source.message));
  return image;
}

}  // namespace quillmere::utils
