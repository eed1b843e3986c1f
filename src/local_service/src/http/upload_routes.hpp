#pragma once

#include <array>
#include <string_view>

#include "http/api_support.hpp"

// Uploads and the documents converted from them: the upload segments, signed downloads (whole or in ranges)
// and the pages of converted PDFs.
namespace kavelo::local_service::api {

struct UploadSegment {
  std::string_view segment;
  std::string_view field;
  std::array<std::string_view, 3> content_types;  // empty: any type
};

// The upload segments of "/boards/{id}/<segment>", with the form field and the content types each takes.
inline constexpr std::array<UploadSegment, 5> upload_segments = {{
    {"images", "image", {"image/png", "image/jpeg", "image/gif"}},
    {"audio", "audio", {"audio/mpeg", "", ""}},
    {"video", "video", {"video/mp4", "", ""}},
    {"pdf", "pdf", {"application/pdf", "", ""}},
    {"files", "file", {"", "", ""}},
}};

HttpResponse upload(const ApiContext& context, const HttpRequest& request, const UploadSegment& segment);
HttpResponse presign(const ApiContext& context, const HttpRequest& request);

// The key from the path, or from the query in the older form "/files/download?key=...".
HttpResponse download(const ApiContext& context, const HttpRequest& request);
HttpResponse document_page(const ApiContext& context, const HttpRequest& request);

}  // namespace kavelo::local_service::api
