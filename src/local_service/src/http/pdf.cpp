/*
 * Signs the addresses of a document's pages, checks PDF bytes and draws single pages as SVG.
 * outline_pdf gives the page count and the first page's size, or the reason for a refusal.
 * render_pdf_page_svg draws one page through cairo into a bounded string and passes that to
 * normalise_page_svg. Both open the document anew from the caller's bytes and release it on
 * return, so nothing is shared between calls.
 */
#include "http/pdf.hpp"

#include <cmath>
#include <memory>

#include <cairo-svg.h>
#include <cairo.h>
#include <poppler.h>

#include "support/crypto.hpp"

namespace kavelo::local_service {

// The "doc" line in front of the id keeps this signature apart from others made with the same key
// over differently prefixed text.
std::string document_signature(std::string_view signing_key, std::string_view document_id) {
  return hmac_sha256_hex(signing_key, "doc\n" + std::string(document_id));
}

// Leaves {n} in the path for the page number. The signature covers the document id alone, so the
// same one fits every page.
std::string document_page_template(std::string_view signing_key, std::string_view document_id) {
  return "/docs/" + std::string(document_id) + "/pages/{n}.svg?sig=" + document_signature(signing_key, document_id);
}

namespace {

// Sizes outside these are not a page anyone can show; the default A4 stands in.
constexpr double min_page_side = 1.0;
constexpr double max_page_side = 14400.0;

// Takes a void pointer so that one deleter serves both Poppler types.
struct GObjectRelease {
  void operator()(void* object) const { g_object_unref(object); }
};
using DocumentHandle = std::unique_ptr<PopplerDocument, GObjectRelease>;
using PageHandle = std::unique_ptr<PopplerPage, GObjectRelease>;

// GBytes has its own reference count and is not a GObject, so it needs a separate deleter.
struct BytesRelease {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

struct ContextRelease {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};

// The document over the caller's bytes, which must outlive it (Poppler reads them in place, no copy).
std::expected<DocumentHandle, std::string> open_document(std::string_view bytes) {
  const std::unique_ptr<GBytes, BytesRelease> view(g_bytes_new_static(bytes.data(), bytes.size()));
  GError* error = nullptr;
  DocumentHandle document(poppler_document_new_from_bytes(view.get(), nullptr, &error));
  if (!document) {
    // The message is copied before g_error_free releases it.
    std::string message = error != nullptr && error->message != nullptr ? error->message : "unreadable";
    if (error != nullptr) g_error_free(error);
    return std::unexpected(std::move(message));
  }
  return document;
}

// Both bounds are included; infinities and NaN are refused.
bool sane_side(double side) { return std::isfinite(side) && side >= min_page_side && side <= max_page_side; }

// Collects cairo's output, refusing to grow past the page limit: the surface then stops writing.
struct SvgSink {
  std::string text;
  // Tells the size limit apart from other write failures, which cairo reports with the same kind
  // of status.
  bool overflowed = false;
};

cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length) {
  auto& sink = *static_cast<SvgSink*>(closure);
  // A piece that would cross the limit is dropped whole, while output of exactly the limit still
  // fits.
  if (sink.text.size() + length > max_page_svg_bytes) {
    sink.overflowed = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  sink.text.append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string_view pdf_refusal_text(PdfRefusal refusal) {
  switch (refusal) {
    case PdfRefusal::NotPdf: return "not a pdf file";
    case PdfRefusal::NoPages: return "the pdf has no pages";
  }
  return "not a pdf file";
}

// The marker may follow other bytes but must lie wholly within the first 1024, so it can start at
// offset 1019 at the latest.
bool looks_like_pdf(std::string_view bytes) { return bytes.substr(0, 1024).find("%PDF-") != std::string_view::npos; }

std::expected<PdfOutline, PdfRefusal> outline_pdf(std::string_view bytes) {
  if (!looks_like_pdf(bytes)) return std::unexpected(PdfRefusal::NotPdf);
  auto document = open_document(bytes);
  if (!document) return std::unexpected(PdfRefusal::NotPdf);
  PdfOutline outline;
  outline.page_count = poppler_document_get_n_pages(document->get());
  if (outline.page_count < 1) return std::unexpected(PdfRefusal::NoPages);
  if (const PageHandle first{poppler_document_get_page(document->get(), 0)}) {
    double width = 0;
    double height = 0;
    poppler_page_get_size(first.get(), &width, &height);
    // Both sides are taken or neither, so a measured side is not mixed with a default one. An
    // unreadable first page also leaves the defaults.
    if (sane_side(width) && sane_side(height)) {
      outline.page_width = width;
      outline.page_height = height;
    }
  }
  return outline;
}

std::expected<std::string, std::string> render_pdf_page_svg(std::string_view bytes, std::int64_t page_index) {
  auto document = open_document(bytes);
  if (!document) return std::unexpected("the pdf cannot be opened: " + document.error());
  // Page numbers count from 0. The check is made on the 64-bit value, before the cast to int below
  // could change it.
  if (page_index < 0 || page_index >= poppler_document_get_n_pages(document->get())) {
    return std::unexpected("no page " + std::to_string(page_index));
  }
  const PageHandle page{poppler_document_get_page(document->get(), static_cast<int>(page_index))};
  if (!page) return std::unexpected("page " + std::to_string(page_index) + " cannot be read");
  double width = 0;
  double height = 0;
  poppler_page_get_size(page.get(), &width, &height);
  if (!sane_side(width) || !sane_side(height)) {
    width = PdfOutline{}.page_width;
    height = PdfOutline{}.page_height;
  }

  // The sink is declared before the surface so that it outlives it, as cairo writes into it
  // through the pointer passed below.
  SvgSink sink;
  {
    const std::unique_ptr<cairo_surface_t, SurfaceRelease> surface(
        cairo_svg_surface_create_for_stream(write_to_sink, &sink, width, height));
    {
      const std::unique_ptr<cairo_t, ContextRelease> context(cairo_create(surface.get()));
      // For printing: images stay images, where the interactive drawing makes them pattern fills.
      poppler_page_render_for_printing(page.get(), context.get());
    }
    // Finishing makes cairo write out what it still holds, so it comes after the context is
    // released and before the sink and the status are read.
    cairo_surface_finish(surface.get());
    // Going over the limit also leaves an error status on the surface, so this is tested first to
    // give the more exact message.
    if (sink.overflowed) return std::unexpected("page " + std::to_string(page_index) + " draws more SVG than allowed");
    if (const cairo_status_t status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS) {
      return std::unexpected(std::string("the page's SVG could not be written: ") + cairo_status_to_string(status));
    }
  }
  return normalise_page_svg(sink.text);
}

}  // namespace kavelo::local_service
