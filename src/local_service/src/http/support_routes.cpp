/*
 * Checks a problem report sent as multipart/form-data and answers with a new id and the number of
 * attachments. The parts are read by position: six fixed fields, then an optional board_url, then
 * the files. The first rule broken ends the request with a 400.
 */
#include "http/support_routes.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "http/multipart.hpp"
#include "state/state.hpp"
#include "support/crypto.hpp"
#include "support/text.hpp"

namespace kavelo::local_service::api {

HttpResponse post_support_report(const ApiContext& /*context*/, const HttpRequest& request) {
  const auto boundary = multipart_boundary(request.header("content-type").value_or(""));
  if (!boundary) return error_response(400, "expected multipart/form-data");
  const auto parts = parse_multipart(request.body, *boundary);
  if (!parts) return error_response(400, parts.error());
  // The order matters beyond the name check: indexes 4 and 5 are read directly below.
  constexpr std::array<std::string_view, 6> fields = {"source",   "what_did_you_do",    "expected",
                                                      "actual",   "include_board_link", "context_json"};
  // Guards the indexing that follows; extra parts are judged by the last loop.
  if (parts->size() < fields.size()) return error_response(400, "missing report fields");
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if ((*parts)[i].name != fields[i]) return error_response(400, "expected field \"" + std::string(fields[i]) + "\"");
  }
  const std::string& include = (*parts)[4].bytes;
  if (include != "true" && include != "false") return error_response(400, "include_board_link must be true or false");
  const auto context = parse_outside_json((*parts)[5].bytes);
  if (!context || !context->is_object()) return error_response(400, "context_json must be a JSON object");
  std::size_t files = 0;
  for (std::size_t i = fields.size(); i < parts->size(); ++i) {
    const RecordedPart& part = (*parts)[i];
    // board_url is accepted just at index 6, right after the fixed fields; anywhere else it is an
    // unexpected part.
    if (part.name == "board_url" && i == fields.size() && files == 0) continue;
    if (part.name != "attachments" || part.file_name.empty()) return error_response(400, "unexpected part \"" + part.name + "\"");
    // Six fields, a board_url and two attachments make nine parts and leave files at 2.
    ++files;
  }
  if (files > 5) return error_response(400, "at most 5 attachments");
  return json_response(201, nlohmann::json{{"id", new_hex_id()}, {"attachments", files}});
}

}  // namespace kavelo::local_service::api
