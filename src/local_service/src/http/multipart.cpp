/*
 * Splits a multipart/form-data body into its parts. A caller takes the boundary from the content
 * type with multipart_boundary and hands it to parse_multipart, which walks the body from
 * delimiter to delimiter and has read_part_headers fill in each part's names and type. The walk
 * works on views of the body and copies what a part keeps, so the parts do not depend on the body
 * afterwards. The first error ends the parse and drops the parts read so far.
 */
#include "http/multipart.hpp"

#include <quillmere/utils/utf8.hpp>

#include "support/text.hpp"

namespace kavelo::local_service {

namespace {

std::string_view trim(std::string_view text) { return quillmere::utils::trim(text, quillmere::utils::spaces_and_tabs); }

// The value of `name` among the ";"-separated parameters of a header value ("form-data; name=\"x\"").
std::optional<std::string> header_parameter(std::string_view value, std::string_view name) {
  std::size_t position = value.find(';');
  while (position != std::string_view::npos) {
    std::string_view rest = value.substr(position + 1);
    const auto end = rest.find(';');
    std::string_view piece = trim(rest.substr(0, end));
    // position counts from the start of value, and must move on before the continue below. In
    // form-data; name="x"; filename="a" the first semicolon is at 9 and the next is 9 characters
    // into rest, so position becomes 9 + 1 + 9 = 19.
    position = end == std::string_view::npos ? std::string_view::npos : position + 1 + end;
    const auto equals = piece.find('=');
    // The parameter's name is lowered but the name asked for is not, so callers must pass it in
    // lower case.
    if (equals == std::string_view::npos || ascii_lower(trim(piece.substr(0, equals))) != name) continue;
    std::string_view raw = trim(piece.substr(equals + 1));
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') raw = raw.substr(1, raw.size() - 2);
    return std::string(raw);
  }
  return std::nullopt;
}

// Reads the header lines of one part, without the blank line that ends them. Headers other than
// the two below are skipped, but a line without a colon fails the whole parse.
std::expected<void, std::string> read_part_headers(std::string_view headers, RecordedPart& part) {
  while (!headers.empty()) {
    const auto end = headers.find("\r\n");
    const std::string_view line = headers.substr(0, end);
    headers = end == std::string_view::npos ? std::string_view{} : headers.substr(end + 2);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return std::unexpected("malformed part header");
    const std::string name = ascii_lower(trim(line.substr(0, colon)));
    const std::string_view value = trim(line.substr(colon + 1));
    if (name == "content-disposition") {
      // A missing parameter and an empty one both end up as the empty string.
      part.name = header_parameter(value, "name").value_or("");
      part.file_name = header_parameter(value, "filename").value_or("");
    } else if (name == "content-type") {
      part.content_type = std::string(value);
    }
  }
  // Names are stored with the upload and written back as JSON, which holds only UTF-8.
  if (!quillmere::utils::is_valid_utf8(part.name) || !quillmere::utils::is_valid_utf8(part.file_name) ||
      !quillmere::utils::is_valid_utf8(part.content_type)) {
    return std::unexpected("part names and types must be UTF-8");
  }
  return {};
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  const auto semicolon = content_type.find(';');
  if (ascii_lower(trim(content_type.substr(0, semicolon))) != "multipart/form-data") return std::nullopt;
  auto boundary = header_parameter(content_type, "boundary");
  // The boundary keeps its case, unlike the type, because it is matched byte for byte in the body.
  if (!boundary || boundary->empty() || boundary->size() > 200) return std::nullopt;
  return boundary;
}

std::expected<std::vector<RecordedPart>, std::string> parse_multipart(std::string_view body, std::string_view boundary) {
  const std::string delimiter = "--" + std::string(boundary);
  // The line break before a delimiter belongs to the delimiter, so a part sent as "a", a line
  // break and the delimiter holds just "a".
  const std::string next_delimiter = "\r\n" + delimiter;
  std::vector<RecordedPart> parts;
  auto start = body.find(delimiter);
  if (start == std::string_view::npos) return std::unexpected("no multipart boundary in the body");
  std::string_view rest = body.substr(start + delimiter.size());
  while (true) {
    // At the top of each pass rest begins right after a delimiter: two hyphens there close the
    // body and whatever follows is ignored, while a line break opens another part.
    if (rest.starts_with("--")) return parts;
    if (!rest.starts_with("\r\n")) return std::unexpected("malformed multipart delimiter");
    rest.remove_prefix(2);
    const auto headers_end = rest.find("\r\n\r\n");
    if (headers_end == std::string_view::npos) return std::unexpected("unterminated part headers");
    RecordedPart part;
    if (auto read = read_part_headers(rest.substr(0, headers_end), part); !read) return std::unexpected(read.error());
    rest.remove_prefix(headers_end + 4);
    const auto content_end = rest.find(next_delimiter);
    // A part without a delimiter after it was cut short, and is refused rather than stored
    // incomplete.
    if (content_end == std::string_view::npos) return std::unexpected("unterminated multipart body");
    part.bytes = std::string(rest.substr(0, content_end));
    parts.push_back(std::move(part));
    rest.remove_prefix(content_end + next_delimiter.size());
  }
}

}  // namespace kavelo::local_service
