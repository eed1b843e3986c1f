/*
 * Stores files uploaded to a board and serves them back through signed addresses. upload checks
 * access, the multipart body and the content type before store_upload records the file; for a PDF,
 * upload_pdf also records a document and returns an address template for its pages. presign hands
 * out a download link for a stored file, and download verifies such a link and cuts out the byte
 * range asked for. document_page serves a page already kept, or draws it from the stored PDF and
 * keeps it.
 */
#include "http/upload_routes.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <quillmere/utils/clock.hpp>
#include <quillmere/utils/log.hpp>

#include "http/multipart.hpp"
#include "http/pdf.hpp"
#include "state/state.hpp"
#include "state/uploads.hpp"
#include "support/crypto.hpp"
#include "support/text.hpp"

namespace kavelo::local_service::api {

namespace {

// What a download's "Range" header asks of a body: the whole of it (no header, another unit, several ranges,
// or one that does not parse: all answered with the whole body), one part of it, or a part it does not have.
struct ByteRange {
  // Whole is the default, so a plain "return {}" below means the full body.
  enum class Kind : std::uint8_t { Whole, Part, Unsatisfiable } kind = Kind::Whole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

// For a body of 100 bytes, "bytes=10-19" gives 10 to 19, "bytes=90-500" is cut to 90 to 99,
// "bytes=-30" gives 70 to 99, and "bytes=100-" is unsatisfiable.
ByteRange requested_range(const std::optional<std::string>& header, std::uint64_t size) {
  constexpr std::string_view unit = "bytes=";
  if (!header || !header->starts_with(unit) || header->find(',') != std::string::npos) return {};
  std::string_view wanted(*header);
  wanted.remove_prefix(unit.size());
  while (!wanted.empty() && wanted.front() == ' ') wanted.remove_prefix(1);
  while (!wanted.empty() && wanted.back() == ' ') wanted.remove_suffix(1);
  const std::size_t dash = wanted.find('-');
  if (dash == std::string_view::npos) return {};
  // Accepts digits alone. A sign, trailing text or a value too large for 64 bits yields nullopt,
  // which the callers turn into the whole body.
  const auto number = [](std::string_view text) -> std::optional<std::uint64_t> {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
  };
  const std::string_view from = wanted.substr(0, dash);
  const std::string_view to = wanted.substr(dash + 1);
  ByteRange range;
  range.kind = ByteRange::Kind::Part;
  if (from.empty()) {
    // "-n": the last n bytes.
    const auto suffix = number(to);
    if (!suffix) return {};
    // A last part of zero bytes, or any part of an empty body, holds no byte to send.
    if (*suffix == 0 || size == 0) return ByteRange{ByteRange::Kind::Unsatisfiable};
    // The min keeps the unsigned subtraction from wrapping: the last 500 bytes of 100 start at 0.
    range.first = size - std::min(*suffix, size);
    range.last = size - 1;
    return range;
  }
  const auto first = number(from);
  if (!first) return {};
  // An empty body would wrap at size - 1. The 0 used instead never gets out, because every first
  // position fails the size test below.
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!to.empty()) {
    const auto given = number(to);
    // A reversed range counts as malformed, not as out of reach. This runs before the size test,
    // so "bytes=200-150" on 100 bytes gets the whole body.
    if (!given || *given < *first) return {};
    last = std::min(*given, last);
  }
  if (*first >= size) return ByteRange{ByteRange::Kind::Unsatisfiable};
  range.first = *first;
  range.last = last;
  return range;
}

// An empty first entry means the segment takes every type. Otherwise the type is compared without
// its parameters and in lower case, "Image/PNG; q=1" as "image/png", so the table's entries must
// be lower case.
bool accepts(const UploadSegment& segment, std::string_view content_type) {
  if (segment.content_types.front().empty()) return true;
  const std::string type = ascii_lower(content_type.substr(0, content_type.find(';')));
  for (const auto accepted : segment.content_types) {
    // Skipping empty entries keeps a part without a content type from matching one.
    if (!accepted.empty() && accepted == type) return true;
  }
  return false;
}

// Moves the bytes out of part, so callers must not read part.bytes afterwards; its names and
// content type are copied and stay usable.
Outcome<Upload> store_upload(const ApiContext& context, const HttpRequest& request, std::string_view segment,
                             RecordedPart& part) {
  Upload upload;
  // The key is made here, never from the file name, and the bytes are kept under their hash.
  upload.object_key = "boards/" + percent_encode(request.param("id")) + "/" + std::string(segment) + "/" + new_hex_id();
  upload.board_id = request.param("id");
  // The hash here and the size below must be taken before put_upload receives the bytes.
  upload.hash = sha256_hex(part.bytes);
  upload.content_type = part.content_type.empty() ? std::string(unknown_content_type) : part.content_type;
  upload.file_name = part.file_name;
  upload.size = part.bytes.size();
  if (auto kept = context.state.put_upload(upload, std::move(part.bytes)); !kept) return std::unexpected(kept.error());
  return upload;
}

HttpResponse upload_pdf(const ApiContext& context, const HttpRequest& request, RecordedPart part) {
  // Read before anything is stored, so a refused file leaves no upload behind, and while part
  // still holds its bytes.
  const auto outline = outline_pdf(part.bytes);
  if (!outline) return error_response(400, std::string(pdf_refusal_text(outline.error())));
  const std::string source_name = part.file_name;
  auto stored = store_upload(context, request, "pdf", part);
  if (!stored) return refusal_response(stored.error());
  // Built after the upload, because it records that upload's object key, from which draw_page
  // later finds the PDF.
  Document document{new_hex_id(), request.param("id"), outline->page_count, outline->page_width,
                    outline->page_height, stored->object_key, source_name};
  if (auto kept = context.state.put_document(document); !kept) return refusal_response(kept.error());
  // Relative to the API base: the client puts its own base in front.
  const std::string page_template = document_page_template(context.state.signing_key(), document.id);
  return json_response(200, nlohmann::json{{"docId", document.id},
                                           {"pageCount", document.page_count},
                                           {"pageWidth", document.page_width},
                                           {"pageHeight", document.page_height},
                                           {"pageSvgUrlTemplate", page_template},
                                           {"sourceObjectKey", document.source_object_key},
                                           {"sourceName", document.source_name}});
}

// Drawn on its first request, from the stored PDF.
std::expected<std::string, std::string> draw_page(const ApiContext& context, const Document& document, std::int64_t index) {
  // The error texts here go to the log; the client gets one general 500 answer.
  const auto source = context.state.upload(document.source_object_key);
  if (!source) return std::unexpected("its pdf is not stored");
  auto bytes = context.state.upload_bytes(*source);
  if (!bytes) return std::unexpected("its pdf cannot be read");
  return render_pdf_page_svg(*bytes, index);
}

void log_page_failure(const Document& document, std::int64_t index, std::string_view why) {
  quillmere::utils::logger("kavelo::local_service").warn("pdf page {} of {}: {}", index, document.id, why);
}

}  // namespace

// Board access is settled before the body is parsed. After that the checks run from the outer form
// to the single part, and nothing is stored until they have passed.
HttpResponse upload(const ApiContext& context, const HttpRequest& request, const UploadSegment& segment) {
  if (auto refused = refuse_board(context, request, "editor")) return *refused;
  const auto boundary = multipart_boundary(request.header("content-type").value_or(""));
  if (!boundary) return error_response(400, "expected multipart/form-data");
  auto parts = parse_multipart(request.body, *boundary);
  if (!parts) return error_response(400, parts.error());
  if (parts->size() != 1) return error_response(400, "expected exactly one file part");
  RecordedPart& part = parts->front();
  if (part.name != segment.field) return error_response(400, "expected the field \"" + std::string(segment.field) + "\"");
  // Tests the type the part declares, not the request's own, which is multipart/form-data.
  if (!accepts(segment, part.content_type)) return error_response(415, "unsupported content type");
  // A PDF leaves here because its answer describes a document, while other segments get an object
  // key and a link.
  if (segment.segment == "pdf") return upload_pdf(context, request, std::move(part));
  auto stored = store_upload(context, request, segment.segment, part);
  if (!stored) return refusal_response(stored.error());
  return json_response(200, nlohmann::json{{"object_key", stored->object_key},
                                           {"url", download_url(context, stored->object_key)}});
}

HttpResponse presign(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "viewer")) return *refused;
  const auto key = request.query_value("key");
  if (!key || key->empty()) return error_response(400, "missing key");
  const auto upload = context.state.upload(*key);
  // Access was checked for the board in the path, so the file must belong to that board; another
  // board's file answers like a missing one.
  if (!upload || upload->board_id != request.param("id")) return error_response(404, "no such file");
  return json_response(200, nlohmann::json{{"url", download_url(context, *key)}});
}

// Needs no user: the signature is computed over the key and the expiry time, so a link with either
// one changed no longer matches.
HttpResponse download(const ApiContext& context, const HttpRequest& request) {
  std::optional<std::string> key = request.query_value("key");
  // A key in the path wins over one in the query.
  if (std::string_view in_path = request.param("key"); !in_path.empty()) key = std::string(in_path);
  const auto expires = parse_int64(request.query_value("expires").value_or(""));
  const auto signature = request.query_value("sig");
  // The order protects the dereferences: key, expires and signature are known to be present before
  // the comparison uses them.
  if (!key || !expires || !signature || !equal_in_constant_time(*signature, download_signature(context, *key, *expires))) {
    return error_response(403, "bad signature");
  }
  // expires is in seconds and the clock in milliseconds. The division drops the remainder, so a
  // link expiring at 1000 still works at 1000999 ms and fails at 1001000 ms.
  if (*expires < static_cast<std::int64_t>(context.clock.now_unix_ms() / 1000)) return error_response(403, "link expired");
  const auto upload = context.state.upload(*key);
  if (!upload) return error_response(404, "no such file");
  auto bytes = context.state.upload_bytes(*upload);
  if (!bytes) return refusal_response(bytes.error());
  // Players read a video in ranges: an MP4 whose index follows its media cannot be played otherwise.
  const std::uint64_t size = bytes->size();
  const ByteRange range = requested_range(request.header("range"), size);
  if (range.kind == ByteRange::Kind::Unsatisfiable) {
    HttpResponse refused = error_response(416, "range not satisfiable");
    // The "*" form tells the client the real size, so it can ask again within it.
    refused.headers = {{"Content-Range", "bytes */" + std::to_string(size)}, {"Accept-Ranges", "bytes"}};
    return refused;
  }
  if (range.kind == ByteRange::Kind::Part) {
    // last is inclusive, hence the + 1: bytes 10 to 19 are ten bytes, announced as "bytes
    // 10-19/100" for a body of 100.
    std::string part = bytes->substr(range.first, range.last - range.first + 1);
    return {206,
            upload->content_type,
            {{"Content-Range", "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
                                   std::to_string(size)},
             {"Accept-Ranges", "bytes"}},
            std::move(part)};
  }
  // Accept-Ranges goes out with the full body too, so a client learns it may ask for parts next
  // time.
  return {200, upload->content_type, {{"Accept-Ranges", "bytes"}}, std::move(*bytes)};
}

HttpResponse document_page(const ApiContext& context, const HttpRequest& request) {
  const auto document = context.state.document(request.param("doc"));
  const auto signature = request.query_value("sig");
  // An unknown document and a wrong signature get the same 404. The signature covers the
  // document's id and not the page, so one signature opens each of its pages.
  if (!document || !signature ||
      !equal_in_constant_time(*signature, document_signature(context.state.signing_key(), document->id))) {
    return error_response(404, "no such page");
  }
  std::string_view page = request.param("page");
  if (!page.ends_with(".svg")) return error_response(404, "no such page");
  // Drops the four characters of ".svg": "12.svg" leaves "12".
  const auto index = parse_int64(page.substr(0, page.size() - 4));
  // Indexes start at 0, so a document of 10 pages has 0 to 9.
  if (!index || *index < 0 || *index >= document->page_count) return error_response(404, "no such page");
  // A page kept by an earlier request is served without opening the PDF.
  if (auto kept = context.state.page_svg(*document, *index)) return {200, "image/svg+xml", {}, std::move(*kept)};
  auto drawn = draw_page(context, *document, *index);
  if (!drawn) {
    log_page_failure(*document, *index, drawn.error());
    return error_response(500, "the page could not be drawn");
  }
  // A page that cannot be kept is still served; the next request draws it again.
  if (auto kept = context.state.put_page_svg(*document, *index, *drawn); !kept) {
    log_page_failure(*document, *index, "it could not be kept");
  }
  return {200, "image/svg+xml", {}, std::move(*drawn)};
}

}  // namespace kavelo::local_service::api
