// demo-pdf OUT_PATH
//   Writes the demo board's PDF: two A5 pages drawn with cairo's PDF surface, the text in Roboto (found
//   through fontconfig). The first page holds a title, a paragraph and a table of filled cells, the second a
//   title, a picture and a caption. The file is written beside its target and then moved over it, so an
//   interrupted build never leaves half a file for the local service to serve.

#include <cairo-pdf.h>
#include <cairo.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace {

// A5 in PDF points.
constexpr double page_width = 420;
constexpr double page_height = 595;
constexpr double margin = 40;

struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

struct ContextRelease {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using Context = std::unique_ptr<cairo_t, ContextRelease>;

void set_font(cairo_t* context, double size, bool bold) {
  cairo_select_font_face(context, "Roboto", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(context, size);
}

void text_line(cairo_t* context, double x, double baseline, const char* text) {
  cairo_move_to(context, x, baseline);
  cairo_show_text(context, text);
}

void title(cairo_t* context, const char* text) {
  set_font(context, 26, true);
  cairo_set_source_rgb(context, 0.11, 0.14, 0.22);
  text_line(context, margin, margin + 34, text);
  // A rule under the title in the brand's blue.
  cairo_set_source_rgb(context, 0.26, 0.65, 0.96);
  cairo_rectangle(context, margin, margin + 48, page_width - 2 * margin, 3);
  cairo_fill(context);
}

// Lines already broken to the page's width: the toy text API does not wrap.
void paragraph(cairo_t* context, double top, const char* const* lines, std::size_t count) {
  set_font(context, 13, false);
  cairo_set_source_rgb(context, 0.2, 0.2, 0.2);
  for (std::size_t i = 0; i < count; ++i) text_line(context, margin, top + 18.0 * static_cast<double>(i), lines[i]);
}

// Three columns: the head row in the dark blue, the body rows in alternating light fills, each row's first
// cell labelled and the others carrying a bar of its share.
void table(cairo_t* context, double top) {
  constexpr double row_height = 26;
  constexpr std::array<double, 3> column_widths{140, 100, 100};
  constexpr std::array<const char*, 3> heads{"Этап", "План", "Готово"};
  struct Row {
    const char* name;
    double planned;
    double done;
  };
  constexpr std::array<Row, 4> rows{{{"Идеи", 1.0, 1.0}, {"Эскизы", 0.8, 0.6}, {"Обсуждение", 0.6, 0.3},
                                     {"Запуск", 0.4, 0.1}}};
  double x = margin;
  for (std::size_t column = 0; column < heads.size(); ++column) {
    cairo_set_source_rgb(context, 0.16, 0.27, 0.48);
    cairo_rectangle(context, x, top, column_widths[column] - 2, row_height - 2);
    cairo_fill(context);
    set_font(context, 12, true);
    cairo_set_source_rgb(context, 1, 1, 1);
    text_line(context, x + 8, top + 17, heads[column]);
    x += column_widths[column];
  }
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const double y = top + row_height * static_cast<double>(row + 1);
    const double shade = row % 2 == 0 ? 0.93 : 0.86;
    x = margin;
    for (std::size_t column = 0; column < column_widths.size(); ++column) {
      cairo_set_source_rgb(context, shade, shade, shade + 0.04);
      cairo_rectangle(context, x, y, column_widths[column] - 2, row_height - 2);
      cairo_fill(context);
      if (column == 0) {
        set_font(context, 12, false);
        cairo_set_source_rgb(context, 0.15, 0.15, 0.15);
        text_line(context, x + 8, y + 17, rows[row].name);
      } else {
        const double share = column == 1 ? rows[row].planned : rows[row].done;
        if (column == 1) {
          cairo_set_source_rgb(context, 0.26, 0.65, 0.96);
        } else {
          cairo_set_source_rgb(context, 0.30, 0.69, 0.31);
        }
        cairo_rectangle(context, x + 6, y + 7, (column_widths[column] - 14) * share, row_height - 16);
        cairo_fill(context);
      }
      x += column_widths[column];
    }
  }
}

// A small landscape in pixels, drawn scaled: sky, sun and two hills, so the page carries an image.
Surface picture() {
  constexpr int width = 96;
  constexpr int height = 64;
  Surface image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  unsigned char* data = cairo_image_surface_get_data(image.get());
  const int stride = cairo_image_surface_get_stride(image.get());
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      const double far_hill = 40 - 10 * std::sin(x / 15.0);
      const double near_hill = 50 - 8 * std::cos(x / 11.0 + 1);
      const double sun = std::hypot(x - 70, y - 16);
      std::uint32_t pixel = 0;
      if (y > near_hill) {
        pixel = 0x2e7d32u;
      } else if (y > far_hill) {
        pixel = 0x66bb6au;
      } else if (sun < 9) {
        pixel = 0xffca28u;
      } else {
        const auto blue = static_cast<std::uint32_t>(200 + y);
        pixel = (0x90u + static_cast<std::uint32_t>(y)) << 16 | (0xc8u + static_cast<std::uint32_t>(y / 2)) << 8 |
                (blue > 255 ? 255u : blue);
      }
      row[x] = 0xff000000u | pixel;
    }
  }
  cairo_surface_mark_dirty(image.get());
  return image;
}

void first_page(cairo_t* context) {
  title(context, "Добро пожаловать");
  static constexpr const char* lines[] = {
      "Kavelo — общая доска для команды: рисуйте,",
      "пишите заметки и раскладывайте идеи вместе.",
      "Загрузите PDF из меню «Медиа», и каждая его",
      "страница ляжет на доску отдельным листом.",
  };
  paragraph(context, margin + 84, lines, std::size(lines));
  table(context, margin + 180);
}

void second_page(cairo_t* context) {
  title(context, "Страница вторая");
  const Surface image = picture();
  constexpr double scale = 3.5;
  cairo_save(context);
  cairo_translate(context, margin, margin + 72);
  cairo_scale(context, scale, scale);
  cairo_set_source_surface(context, image.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_BILINEAR);
  cairo_paint(context);
  cairo_restore(context);
  static constexpr const char* lines[] = {
      "Картинки, таблицы и текст страницы рисуются",
      "на доске векторами, в любом масштабе чётко.",
  };
  paragraph(context, margin + 72 + 64 * scale + 30, lines, std::size(lines));
}

bool write_pdf(const std::filesystem::path& path) {
  const Surface surface(cairo_pdf_surface_create(path.c_str(), page_width, page_height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
  // A fixed date: the same sources make the same file.
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, "2024-01-01T00:00:00Z");
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, "Kavelo");
  {
    const Context context(cairo_create(surface.get()));
    first_page(context.get());
    cairo_show_page(context.get());
    second_page(context.get());
    cairo_show_page(context.get());
    if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) return false;
  }
  cairo_surface_finish(surface.get());
  return cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_PATH\n", argv[0]);
    return 2;
  }
  const std::filesystem::path target(argv[1]);
  std::error_code error;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
  std::filesystem::path partial = target;
  partial += ".partial.pdf";
  if (!write_pdf(partial)) {
    std::fprintf(stderr, "demo-pdf: %s could not be written\n", partial.c_str());
    std::filesystem::remove(partial, error);
    return 1;
  }
  std::filesystem::rename(partial, target, error);
  if (error) {
    std::fprintf(stderr, "demo-pdf: %s: %s\n", target.c_str(), error.message().c_str());
    return 1;
  }
  return 0;
}
