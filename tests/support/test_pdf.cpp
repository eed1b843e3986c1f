/*
 * Draws a fixed two-page document with cairo and returns the PDF's bytes, without touching the
 * disk. The page functions take positions, colours and sizes largely from TestPdfPage, which tests
 * can then compare with what a reader finds. Cairo hands its output to append_to_string piece by
 * piece, and the bytes are complete only once the surface has been finished.
 */
#include "support/test_pdf.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>

#include <cairo-pdf.h>
#include <cairo.h>

namespace kavelo::testing {

namespace {

// The closure is the string given to cairo_pdf_surface_create_for_stream, so that string must
// outlive the surface's last write.
cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

// Pixels in cairo's native order: premultiplied ARGB in one 32-bit word.
Surface pixel_image(cairo_format_t format, std::uint32_t (*pixel)(int x, int y)) {
  Surface image(cairo_image_surface_create(format, 8, 8));
  unsigned char* data = cairo_image_surface_get_data(image.get());
  // The stride is in bytes and is cairo's to choose, so rows are found through the byte pointer
  // before the cast to 32-bit pixels.
  const int stride = cairo_image_surface_get_stride(image.get());
  for (int y = 0; y < 8; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < 8; ++x) row[x] = pixel(x, y);
  }
  // Cairo has to be told that the pixels were changed behind its back, or it may draw from stale
  // data.
  cairo_surface_mark_dirty(image.get());
  return image;
}

std::uint32_t blue_and_yellow(int x, int) { return x < 4 ? 0xff0000ffu : 0xffffff00u; }

// Green whose alpha falls from left to right, premultiplied.
std::uint32_t fading_green(int x, int) {
  // Alpha runs from 255 at x = 0 to 255 - 7 * 32 = 31 at x = 7. Green is scaled with it, to 160 *
  // 31 / 255 = 19 there, since a premultiplied colour may not exceed its alpha.
  const std::uint32_t alpha = 255u - static_cast<std::uint32_t>(x) * 32u;
  const std::uint32_t green = 160u * alpha / 255u;
  return alpha << 24 | green << 8;
}

void draw_image(cairo_t* context, cairo_surface_t* image, std::array<double, 2> origin) {
  cairo_save(context);
  // Translating before scaling keeps the origin in page points; the 8 pixels then cover 80 points,
  // from 72 to 152 for the first image.
  cairo_translate(context, origin[0], origin[1]);
  cairo_scale(context, TestPdfPage::image_scale, TestPdfPage::image_scale);
  cairo_set_source_surface(context, image, 0, 0);
  // The filter belongs to the current source pattern, so it is set after the source. Nearest keeps
  // the pixel edges sharp instead of blending neighbours.
  cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_NEAREST);
  cairo_paint(context);
  cairo_restore(context);
}

void draw_first_page(cairo_t* context) {
  cairo_select_font_face(context, "Roboto", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(context, 24);
  const auto& [r, g, b] = TestPdfPage::text_color;
  cairo_set_source_rgb(context, r, g, b);
  cairo_move_to(context, 72, 100);
  cairo_show_text(context, std::string(TestPdfPage::text).c_str());

  const auto& box = TestPdfPage::rectangle;
  cairo_set_source_rgba(context, 1, 0, 0, 0.5);
  cairo_rectangle(context, box[0], box[1], box[2], box[3]);
  cairo_fill(context);

  cairo_set_source_rgb(context, 0, 0, 0);
  cairo_set_line_width(context, TestPdfPage::line_width);
  cairo_move_to(context, 72, 300);
  cairo_line_to(context, 400, 300);
  cairo_stroke(context);

  cairo_set_source_rgb(context, 0.5, 0.5, 0.5);
  cairo_arc(context, 300, 450, TestPdfPage::circle_radius, 0, 2 * 3.14159265358979323846);
  cairo_fill(context);

  const Surface opaque = pixel_image(CAIRO_FORMAT_RGB24, blue_and_yellow);
  draw_image(context, opaque.get(), TestPdfPage::image_origin);
  // An image with an alpha channel: the PDF surface writes its alpha as a soft mask.
  const Surface masked = pixel_image(CAIRO_FORMAT_ARGB32, fading_green);
  draw_image(context, masked.get(), TestPdfPage::masked_image_origin);
}

void draw_second_page(cairo_t* context) {
  cairo_select_font_face(context, "Roboto", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(context, 24);
  cairo_set_source_rgb(context, 0, 0, 0);
  cairo_move_to(context, 72, 100);
  cairo_show_text(context, "Second page");
}

}  // namespace

// Spaces draw no ink, so the 16 characters of "Kavelo test page" give 14.
std::size_t TestPdfPage::visible_letters() { return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return c != ' '; })); }

std::string make_test_pdf() {
  std::string bytes;
  {
    const Surface surface(
        cairo_pdf_surface_create_for_stream(append_to_string, &bytes, TestPdfPage::width, TestPdfPage::height));
    cairo_t* context = cairo_create(surface.get());
    draw_first_page(context);
    cairo_show_page(context);
    draw_second_page(context);
    cairo_show_page(context);
    cairo_destroy(context);
    // Finishing writes the end of the document through append_to_string, so it must come before
    // `bytes` is returned.
    cairo_surface_finish(surface.get());
  }
  return bytes;
}

}  // namespace kavelo::testing
