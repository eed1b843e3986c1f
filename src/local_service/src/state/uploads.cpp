#include "state/uploads.hpp"

#include <quillmere/core/json/json_fields.hpp>

#include "state/state.hpp"
#include "support/crypto.hpp"

namespace kavelo::local_service {

namespace fields = quillmere::core::json_fields;

Document document_from_seed(const nlohmann::json& value) {
  Document document;
  document.id = fields::string_or(value, "id");
  document.board_id = fields::string_or(value, "board_id");
  document.source_object_key = fields::string_or(value, "source_object_key");
  document.source_name = fields::string_or(value, "source_name");
  document.page_count = fields::int64_or(value, "page_count", 0);
  document.page_width = fields::number_or(value, "page_width", document.page_width);
  document.page_height = fields::number_or(value, "page_height", document.page_height);
  return document;
}

// A stored file of the demo boards: its bytes are the text under "text", kept under their hash as an
// upload's are. A key stored before (from the state folder) keeps its file.
std::expected<void, std::string> State::seed_upload(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected("seed: an upload is not an object");
  Upload upload;
  upload.object_key = fields::string_or(value, "object_key");
  upload.board_id = fields::string_or(value, "board_id");
  const nlohmann::json* text = fields::member(value, "text");
  if (upload.object_key.empty() || text == nullptr || !text->is_string()) {
    return std::unexpected("seed: an upload needs \"object_key\" and \"text\"");
  }
  if (uploads_.contains(upload.object_key)) return {};
  std::string bytes = text->get<std::string>();
  upload.hash = sha256_hex(bytes);
  upload.content_type = fields::string_or(value, "content_type");
  if (upload.content_type.empty()) upload.content_type = unknown_content_type;
  upload.file_name = fields::string_or(value, "file_name");
  upload.size = bytes.size();
  if (store_) {
    if (auto kept = store_->put_upload_file(upload, bytes); !kept) return kept;
    if (auto kept = store_->put_upload(upload); !kept) return kept;
  } else {
    memory_files_[upload.hash] = std::make_shared<const std::string>(std::move(bytes));
  }
  uploads_[upload.object_key] = std::move(upload);
  return {};
}

// A converted PDF of the demo boards, as an upload of it records it (its outline read beforehand, see
// seed_with_documents). A document stored before keeps its record.
std::expected<void, std::string> State::seed_document(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected("seed: a document is not an object");
  Document document = document_from_seed(value);
  if (document.id.empty() || document.page_count < 1 || !uploads_.contains(document.source_object_key)) {
    return std::unexpected("seed: a document needs \"id\", a \"page_count\" of at least 1 and its stored file");
  }
  if (documents_.contains(document.id)) return {};
  if (store_) {
    if (auto kept = store_->put_document(document); !kept) return kept;
  }
  documents_[document.id] = std::move(document);
  return {};
}

Outcome<void> State::put_upload(Upload upload, std::string bytes) {
  // The file is written without the lock (it may be many megabytes): it is named by its content, so a
  // concurrent upload of the same bytes writes the same file. Only the record waits for the lock.
  if (store_) {
    if (auto written = keep(store_->put_upload_file(upload, bytes)); !written) return written;
  }
  std::lock_guard lock(mutex_);
  if (store_) {
    if (auto kept = keep(store_->put_upload(upload)); !kept) return kept;
  } else {
    memory_files_[upload.hash] = std::make_shared<const std::string>(std::move(bytes));
  }
  uploads_[upload.object_key] = std::move(upload);
  return {};
}

std::optional<Upload> State::upload(std::string_view object_key) const {
  std::lock_guard lock(mutex_);
  const auto found = uploads_.find(object_key);
  if (found == uploads_.end()) return std::nullopt;
  return found->second;
}

Outcome<std::string> State::upload_bytes(const Upload& upload) const {
  if (!store_) {
    std::shared_ptr<const std::string> bytes;
    {
      std::lock_guard lock(mutex_);
      const auto found = memory_files_.find(upload.hash);
      if (found == memory_files_.end()) return std::unexpected(Refusal::NotFound);
      bytes = found->second;
    }
    return *bytes;
  }
  // Read without the lock: a file never changes once written.
  auto bytes = store_->upload_bytes(upload);
  if (!bytes) return std::unexpected(Refusal::StoreFailed);
  return std::move(*bytes);
}

Outcome<void> State::put_document(Document document) {
  std::lock_guard lock(mutex_);
  if (store_) {
    if (auto kept = keep(store_->put_document(document)); !kept) return kept;
  }
  documents_[document.id] = std::move(document);
  return {};
}

std::optional<Document> State::document(std::string_view document_id) const {
  std::lock_guard lock(mutex_);
  const auto found = documents_.find(document_id);
  if (found == documents_.end()) return std::nullopt;
  return found->second;
}

Outcome<void> State::put_page_svg(const Document& document, std::int64_t page, std::string svg) {
  if (store_) return keep(store_->put_page_svg(document, page, svg));
  std::lock_guard lock(mutex_);
  memory_pages_[{document.id, page}] = std::make_shared<const std::string>(std::move(svg));
  return {};
}

std::optional<std::string> State::page_svg(const Document& document, std::int64_t page) const {
  // Read without the lock: a kept page never changes.
  if (store_) return store_->page_svg(document, page);
  std::shared_ptr<const std::string> kept;
  {
    std::lock_guard lock(mutex_);
    const auto found = memory_pages_.find({document.id, page});
    if (found == memory_pages_.end()) return std::nullopt;
    kept = found->second;
  }
  return *kept;
}
}  // namespace kavelo::local_service
