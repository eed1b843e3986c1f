/*
 * Answers the board requests by checking access, validating the body and handing the change to the
 * shared State. Handlers for an existing board start with refuse_board, which also establishes
 * that the board exists before its record is read. Listing, creating and importing have no board
 * to check, so they work from the signed-in user's id instead. Bodies are validated before the
 * store is called, and its refusals become error answers, some with a more specific text than
 * refusal_response gives. All of them read request.user, so their routes must require a signed-in
 * user.
 */
#include "http/board_routes.hpp"

#include <array>

#include <nlohmann/json.hpp>
#include <quillmere/core/json/json_fields.hpp>
#include <quillmere/utils/clock.hpp>

#include "http/multipart.hpp"
#include "state/state.hpp"
#include "support/crypto.hpp"
#include "support/text.hpp"

namespace kavelo::local_service::api {

namespace fields = quillmere::core::json_fields;

HttpResponse list_boards(const ApiContext& context, const HttpRequest& request) {
  return json_response(200, nlohmann::json{{"boards", context.state.board_list(request.user->id)}});
}

HttpResponse post_board(const ApiContext& context, const HttpRequest& request) {
  const auto body = json_body(request);
  if (!body || !body->is_object()) return error_response(400, "bad json");
  BoardMeta meta;
  // Each key is paired with the field it fills, so one loop checks and copies all three. A failure
  // part way leaves only the local meta half filled, and nothing has been stored yet.
  for (auto [key, field] : {std::pair{"project_id", &meta.project_id}, std::pair{"title", &meta.title},
                            std::pair{"visibility", &meta.visibility}}) {
    const std::string* text = fields::string_member(*body, key);
    if (text == nullptr) return error_response(400, "project_id, title and visibility are required texts");
    *field = *text;
  }
  if (meta.visibility != "private" && meta.visibility != "public") {
    return error_response(400, "visibility must be \"private\" or \"public\"");
  }
  // The id, owner and creation time are set here and not taken from the body, so a client cannot
  // choose them.
  meta.id = new_hex_id();
  meta.owner_id = request.user->id;
  meta.created_at = utc_timestamp(context.clock.now_unix_ms());
  auto created = context.state.create_board(std::move(meta));
  // The only thing looked up for a new board is its project, so NotFound is answered with a text
  // that names it.
  if (!created) {
    return created.error() == Refusal::NotFound ? error_response(404, "project not found")
                                                : refusal_response(created.error());
  }
  return json_response(201, *created);
}

HttpResponse get_board(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "viewer")) return *refused;
  const auto board = context.state.board(request.param("id"));
  const auto role = context.state.role_of(board->id, request.user->id);
  // A board without a project stores an empty project_id, which clients see as null and not as "".
  // The role is the caller's own, so two users can get different answers for the same board.
  return json_response(200, nlohmann::json{{"id", board->id},
                                           {"title", board->title},
                                           {"owner_id", board->owner_id},
                                           {"grid_type", board->grid_type},
                                           {"background_color", board->background_color},
                                           {"link_access", board->link_access},
                                           {"project_id", board->project_id.empty() ? nlohmann::json(nullptr)
                                                                                    : nlohmann::json(board->project_id)},
                                           {"user_role", role.value_or("")}});
}

// Changes the title, the link access or both, and needs at least one of them. An editor may
// rename, but a body that also has link_access needs the owner: an editor sending both gets 403
// and the title stays as it was.
HttpResponse patch_board(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "editor")) return *refused;
  const auto body = json_body(request);
  if (!body || !body->is_object()) return error_response(400, "bad json");
  const auto title = body->find("title");
  const auto access = body->find("link_access");
  if (title == body->end() && access == body->end()) return error_response(400, "title or link_access is required");
  // The title's type is checked before link_access is stored, so a request with a numeric title
  // changes nothing.
  if (title != body->end() && !title->is_string()) return error_response(400, "title must be a string");
  if (access != body->end()) {
    // What a plain link grants is the owner's to say.
    if (auto refused = refuse_board(context, request, "owner")) return *refused;
    if (!access->is_string()) return error_response(400, "link_access must be a string");
    // The accepted values are checked by the store and not here, so Invalid is turned into a
    // message that lists them.
    if (auto changed = context.state.set_link_access(request.param("id"), access->get<std::string>()); !changed) {
      return changed.error() == Refusal::Invalid ? error_response(400, "link_access must be none, viewer or editor")
                                                 : refusal_response(changed.error());
    }
  }
  if (title != body->end()) {
    if (auto changed = context.state.set_title(request.param("id"), title->get<std::string>()); !changed) {
      return refusal_response(changed.error());
    }
  }
  // Reads the board again, so the answer shows what the store now holds and has the same shape as
  // a plain GET.
  return get_board(context, request);
}

HttpResponse get_view(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "viewer")) return *refused;
  const auto board = context.state.board(request.param("id"));
  // Views are kept under the user's id, so a user gets only their own; one who has not saved any
  // gets 404, which differs from a saved view whose members are null.
  const auto view = board->views.find(request.user->id);
  if (view == board->views.end()) return error_response(404, "no saved view");
  return json_response(200, *view);
}

HttpResponse post_view(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "viewer")) return *refused;
  const auto body = json_body(request);
  if (!body || !body->is_object()) return error_response(400, "bad json");
  // The view is built afresh from the three known keys, so other members of the body are not
  // stored. Null is accepted but a missing key is not: {"x": 1, "y": 2} is refused because of
  // zoom, while {"x": 1, "y": 2, "zoom": null} is kept.
  nlohmann::json view = nlohmann::json::object();
  for (const char* key : {"x", "y", "zoom"}) {
    const auto member = body->find(key);
    if (member == body->end() || !(member->is_number() || member->is_null())) {
      return error_response(400, std::string(key) + " must be a number or null");
    }
    view[key] = *member;
  }
  if (auto kept = context.state.set_view(request.param("id"), request.user->id, std::move(view)); !kept) {
    return refusal_response(kept.error());
  }
  return json_response(200, nlohmann::json::object());
}

HttpResponse delete_board(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "owner")) return *refused;
  if (auto done = context.state.delete_board(request.param("id")); !done) return refusal_response(done.error());
  // A 204 has no content, so both the content type and the body stay empty.
  return {204, {}, {}, {}};
}

HttpResponse favorite_board(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "viewer")) return *refused;
  if (auto done = context.state.toggle_board_favorite(request.param("id"), request.user->id); !done) {
    return refusal_response(done.error());
  }
  return {204, {}, {}, {}};
}

HttpResponse export_board(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "viewer")) return *refused;
  auto archive = context.state.export_board(request.param("id"));
  if (!archive) return refusal_response(archive.error());
  // The archive is sent as opaque bytes, but it is JSON text, which import_board parses again from
  // its "file" part.
  return {200, "application/octet-stream", {}, archive->dump()};
}

HttpResponse import_board(const ApiContext& context, const HttpRequest& request) {
  const auto boundary = multipart_boundary(request.header("content-type").value_or(""));
  if (!boundary) return error_response(400, "expected multipart/form-data");
  const auto parts = parse_multipart(request.body, *boundary);
  if (!parts) return error_response(400, parts.error());
  // The order counts as well as the names, because the parts are read by index below. A file name
  // is required too, so a "file" part sent as an ordinary form field is refused.
  if (parts->size() != 2 || (*parts)[0].name != "project_id" || (*parts)[1].name != "file" ||
      (*parts)[1].file_name.empty()) {
    return error_response(400, "expected the parts \"project_id\" and \"file\"");
  }
  const auto archive = parse_outside_json((*parts)[1].bytes);
  if (!archive) return error_response(400, "not a board archive");
  BoardMeta meta;
  // The imported board gets a new id, the caller as its owner and the current time, while the
  // project comes from the form's first part.
  meta.id = new_hex_id();
  meta.owner_id = request.user->id;
  meta.project_id = (*parts)[0].bytes;
  meta.created_at = utc_timestamp(context.clock.now_unix_ms());
  auto imported = context.state.import_board(std::move(meta), *archive);
  if (!imported) {
    // Content that is JSON but that the store rejects gets the same answer as content that does
    // not parse, so the client has one case to handle.
    if (imported.error() == Refusal::Invalid) return error_response(400, "not a board archive");
    if (imported.error() == Refusal::NotFound) return error_response(404, "project not found");
    return refusal_response(imported.error());
  }
  return json_response(201, *imported);
}

HttpResponse export_image(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "viewer")) return *refused;
  // A missing format becomes "", which matches no entry and ends in the 400 below. The comparison
  // is exact, so "PNG" is refused as well.
  const std::string format = request.query_value("format").value_or("");
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> types{{
      {"png", "image/png"}, {"jpeg", "image/jpeg"}, {"svg", "image/svg+xml"}, {"pdf", "application/pdf"}}};
  for (const auto& [name, type] : types) {
    if (format != name) continue;
    // For board b1, format png and max_px 200 the body is "export b1 png max_px=200". The max_px
    // text is echoed without being parsed as a number.
    std::string body = "export " + request.param("id") + " " + format;
    if (const auto max_px = request.query_value("max_px")) body += " max_px=" + *max_px;
    return {200, std::string(type), {}, std::move(body)};
  }
  return error_response(400, "unknown format");
}

}  // namespace kavelo::local_service::api
