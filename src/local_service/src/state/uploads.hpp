#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "state/model.hpp"

// Stored files and the documents converted from them. State's own methods on them (`put_upload`, `upload`,
// `upload_bytes`, `put_document`, `document`, `put_page_svg`, `page_svg`) are declared in state/state.hpp
// and defined in state/uploads.cpp.
namespace kavelo::local_service {

// The type a file is kept under when nobody said one.
inline constexpr std::string_view unknown_content_type = "application/octet-stream";

// A seeded document record as read, unchecked; a missing number keeps the Document default.
Document document_from_seed(const nlohmann::json& value);

}  // namespace kavelo::local_service
