#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kavelo::local_service {

// The seed with its converted PDFs ("documents": {"id", "board_id", "source_object_key"}) completed as an
// upload of them would be: each document's stored file (an entry of "uploads" whose bytes are in, see
// seed_with_asset_files) is opened with Poppler, and the entry gains "page_count", "page_width",
// "page_height" and "source_name" (the file's name). Every "pdf.page" component of that "docId" on the
// document's board in the seed is given the page count, the size, the document's signed page address
// template ("urlTemplate") and its own page's address ("svgUrl"), both relative to the origin
// (`api_path` followed by the template), so that the program's asset base resolves them on whatever port
// the service listens; and the document's "sourceObjectKey" and "sourceName".
// A document whose file is not stored (an asset left out of the build) or is no PDF Poppler opens is
// left out with a warning, its pages as the seed wrote them. An entry without its three texts, or whose id
// is not made of letters, digits, "-" and "_" (it goes into the page addresses' path), fails the seed.
std::expected<nlohmann::json, std::string> seed_with_documents(const nlohmann::json& seed, std::string_view signing_key,
                                                               std::string_view api_path);

}  // namespace kavelo::local_service
