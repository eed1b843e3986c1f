/*
 * Completes a seed's documents from their stored PDFs. Each entry is checked, its source file is
 * found among the seed's uploads, and the PDF's outline gives the page count and size. These go
 * into the entry and into the matching "pdf.page" components of the board's snapshot, together
 * with the page addresses. The uploads must already hold their bytes under "text", so files named
 * by "asset" have to be read in beforehand by `seed_with_asset_files`.
 */
#include "state/seed_documents.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include <quillmere/core/json/json_fields.hpp>
#include <quillmere/utils/log.hpp>

#include "http/pdf.hpp"

namespace kavelo::local_service {

namespace fields = quillmere::core::json_fields;

namespace {

using nlohmann::json;

constexpr const char* documents_log_target = "kavelo::local_service";

// The id goes into the page addresses' path as it is: nothing that could leave the segment or need escaping.
bool is_document_id(std::string_view id) {
  // The ranges are spelled out so that the answer does not depend on the locale; a letter such as
  // "é" is refused, and so is an empty id.
  return !id.empty() && std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

std::string replace_page_number(std::string text, std::uint64_t page) {
  const std::string number = std::to_string(page);
  // The search resumes after the number just written. With page 3, "pages/{n}.svg" becomes
  // "pages/3.svg"; a text without "{n}" comes back unchanged.
  for (std::size_t at = text.find("{n}"); at != std::string::npos; at = text.find("{n}", at + number.size())) {
    text.replace(at, 3, number);
  }
  return text;
}

// The stored file of the seed under the key, with its bytes read in; none when the seed does not hold it.
const json* stored_file(const json& seed, std::string_view object_key) {
  const json* uploads = fields::array_member(seed, "uploads");
  if (uploads == nullptr) return nullptr;
  for (const json& upload : *uploads) {
    const std::string* key = fields::string_member(upload, "object_key");
    const std::string* text = fields::string_member(upload, "text");
    // An upload without "text" is passed over, so callers can read that key without a further
    // check. The first match wins.
    if (key != nullptr && *key == object_key && text != nullptr) return &upload;
  }
  return nullptr;
}

// A document entry on its way through the seed. `read_document_entry` fills the three ids;
// `source_name` and `outline` stay empty until the PDF has been read.
struct SeededDocument {
  std::string id;
  std::string board_id;
  std::string source_object_key;
  std::string source_name;
  PdfOutline outline;
};

void fill_page(json& component, const SeededDocument& document, const std::string& url_template) {
  const std::uint64_t page = fields::unsigned_or(component, "pageIndex", 0);
  // "pageIndex" counts from 0: a document of 3 pages has 0 to 2, and 3 brings the warning. The
  // component is filled in all the same.
  if (page >= static_cast<std::uint64_t>(document.outline.page_count)) {
    quillmere::utils::logger(documents_log_target)
        .warn("seed: page {} of document {} is beyond its {} pages", page, document.id, document.outline.page_count);
  }
  component["pageCount"] = document.outline.page_count;
  component["width"] = document.outline.page_width;
  component["height"] = document.outline.page_height;
  component["urlTemplate"] = url_template;
  // The template stays beside the finished address, which is the same text with this page's number
  // put in.
  component["svgUrl"] = replace_page_number(url_template, page);
  component["sourceObjectKey"] = document.source_object_key;
  component["sourceName"] = document.source_name;
}

// The document's pages among the snapshot components of its board.
void fill_pages(json& seed, const SeededDocument& document, const std::string& url_template) {
  json* boards = fields::member(seed, "boards");
  // The walk changes `seed` in place and skips whatever lacks the expected shape, so a board
  // without a snapshot or entities is no error.
  if (boards == nullptr || !boards->is_array()) return;
  for (json& board : *boards) {
    if (fields::string_or(board, "id") != document.board_id) continue;
    json* snapshot = fields::member(board, "snapshot");
    json* state = snapshot != nullptr ? fields::member(*snapshot, "state") : nullptr;
    json* entities = state != nullptr ? fields::member(*state, "entities") : nullptr;
    if (entities == nullptr || !entities->is_array()) continue;
    for (json& entity : *entities) {
      json* components = fields::member(entity, "components");
      if (components == nullptr || !components->is_array()) continue;
      for (json& component : *components) {
        // A document's pages may be spread over several entities; they are known by type and
        // "docId" together.
        if (fields::string_or(component, "type") != "pdf.page" || fields::string_or(component, "docId") != document.id) {
          continue;
        }
        fill_page(component, document, url_template);
      }
    }
  }
}

// A missing id or a malformed one is an error that fails the seed, unlike a missing or unreadable
// PDF, which leaves out just the document.
std::expected<SeededDocument, std::string> read_document_entry(const json& entry) {
  const auto id = fields::optional_string(entry, "id");
  const auto board_id = fields::optional_string(entry, "board_id");
  const auto source = fields::optional_string(entry, "source_object_key");
  if (!id || !board_id || !source) {
    return std::unexpected("seed: a document needs \"id\", \"board_id\" and \"source_object_key\"");
  }
  if (!is_document_id(*id)) {
    return std::unexpected("seed: a document's \"id\" must be made of letters, digits, \"-\" and \"_\"");
  }
  return SeededDocument{*id, *board_id, *source, {}, {}};
}

}  // namespace

// A seed without "documents" comes back unchanged. `signing_key` and `api_path` serve to build the
// page addresses.
std::expected<json, std::string> seed_with_documents(const json& seed, std::string_view signing_key,
                                                     std::string_view api_path) {
  if (!seed.is_object()) return seed;
  const auto documents = seed.find("documents");
  if (documents == seed.end()) return seed;
  if (!documents->is_array()) return std::unexpected("seed: \"documents\" is not an array");
  json out = seed;
  json kept = json::array();
  for (const json& entry : *documents) {
    auto document = read_document_entry(entry);
    if (!document) return std::unexpected(document.error());
    // Looked up in `seed`, not in `out`: the pointer must stay good while `out` is being changed.
    const json* file = stored_file(seed, document->source_object_key);
    if (file == nullptr) {
      quillmere::utils::logger(documents_log_target)
          .warn("seed: document {} has no stored file {}, it is left out", document->id, document->source_object_key);
      // A document left out here or below does not reach `fill_pages`, so the components that name
      // it keep what the seed gave them.
      continue;
    }
    const auto outline = outline_pdf(file->at("text").get_ref<const std::string&>());
    if (!outline) {
      quillmere::utils::logger(documents_log_target)
          .warn("seed: document {}: {}, it is left out", document->id, pdf_refusal_text(outline.error()));
      continue;
    }
    document->outline = *outline;
    document->source_name = fields::string_or(*file, "file_name");
    // Starts from the whole entry, so its other keys are kept; the measured values replace
    // whatever the seed said under these four.
    json completed = entry;
    completed["page_count"] = outline->page_count;
    completed["page_width"] = outline->page_width;
    completed["page_height"] = outline->page_height;
    completed["source_name"] = document->source_name;
    kept.push_back(std::move(completed));
    // Works on `out`, so the pages of several documents add up in the one copy that is returned.
    fill_pages(out, *document, std::string(api_path) + document_page_template(signing_key, document->id));
  }
  out["documents"] = std::move(kept);
  return out;
}

}  // namespace kavelo::local_service
