#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kavelo::local_service {

// What an upload records of a PDF: its pages and the size of the first, in points.
struct PdfOutline {
  std::int64_t page_count = 0;
  double page_width = 595.5;
  double page_height = 842.25;
};

enum class PdfRefusal {
  NotPdf,   // not a PDF, or one Poppler cannot open (broken, encrypted)
  NoPages,
};

// The text a refusal answers with: "not a pdf file", "the pdf has no pages".
std::string_view pdf_refusal_text(PdfRefusal refusal);

bool looks_like_pdf(std::string_view bytes);

// Opens the bytes with Poppler and reads the page count and the first page's size. Pages are not drawn
// here: a document of hundreds of pages answers at once.
std::expected<PdfOutline, PdfRefusal> outline_pdf(std::string_view bytes);

// The signature that lets a stored document's pages be read without a token, made with the state's signing
// key: whoever holds a page address got it from the upload's answer or the board.
std::string document_signature(std::string_view signing_key, std::string_view document_id);

// A stored document's signed page address template under the API base, "{n}" standing for the page index:
// "/docs/{id}/pages/{n}.svg?sig=…".
std::string document_page_template(std::string_view signing_key, std::string_view document_id);

// More than this much SVG for one page is refused rather than kept and served.
inline constexpr std::size_t max_page_svg_bytes = 64u * 1024u * 1024u;

// One page (index from 0) drawn by Poppler for printing (images as images, not pattern fills) onto cairo's
// SVG surface, then normalised (normalise_page_svg). The error is a text for the log.
std::expected<std::string, std::string> render_pdf_page_svg(std::string_view bytes, std::int64_t page_index);

// Rewrites the SVG that cairo writes into the vocabulary the board's page reader takes: `style`
// declarations become presentation attributes; rgb(p%, q%, r%) colours become #rrggbb; a glyph symbol
// holding one path becomes that path under the symbol's id; a use's x and y become a translate after its
// transform; a mask on a use moves to a group around it; rectangles become paths; a gradient paint becomes
// the mean colour of its stops and any other paint server "none". The error is a text for the log.
std::expected<std::string, std::string> normalise_page_svg(std::string_view svg);

}  // namespace kavelo::local_service
