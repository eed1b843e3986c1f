/*
 * Answers the requests that list, add and remove a board's members and that read, create and
 * delete its embed token. Each handler first calls refuse_board with the role it needs, viewer for
 * reading and owner for changing, and returns at once if that yields a response. The board id
 * comes from the route's id parameter, context.state does the work, and a refusal from it becomes
 * an error response. The handlers keep nothing between requests.
 */
#include "http/member_routes.hpp"

#include <nlohmann/json.hpp>
#include <quillmere/core/json/json_fields.hpp>

#include "state/state.hpp"

namespace kavelo::local_service::api {

namespace fields = quillmere::core::json_fields;

HttpResponse get_members(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "viewer")) return *refused;
  return answer_json(context.state.members(request.param("id")));
}

HttpResponse post_member(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "owner")) return *refused;
  const auto body = json_body(request);
  if (!body || !body->is_object()) return error_response(400, "bad json");
  // A null pointer marks a field that cannot be used; an empty string passes this check and goes
  // on to add_member.
  const std::string* user_id = fields::string_member(*body, "user_id");
  const std::string* role = fields::string_member(*body, "role");
  if (user_id == nullptr || role == nullptr) return error_response(400, "user_id and role are required");
  auto added = context.state.add_member(request.param("id"), *user_id, *role);
  if (!added) {
    // NotFound is put down to the user here, as the board has already passed refuse_board.
    return added.error() == Refusal::NotFound ? error_response(404, "user not found") : refusal_response(added.error());
  }
  return json_response(200, nlohmann::json::object());
}

HttpResponse delete_member(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "owner")) return *refused;
  const auto body = json_body(request);
  if (!body || !body->is_object()) return error_response(400, "bad json");
  const std::string* user_id = fields::string_member(*body, "user_id");
  if (user_id == nullptr) return error_response(400, "user_id is required");
  auto removed = context.state.remove_member(request.param("id"), *user_id);
  if (!removed) {
    // Invalid and NotFound have a particular meaning for a removal, so they get their own texts
    // before the general mapping.
    if (removed.error() == Refusal::Invalid) return error_response(400, "the owner cannot be removed");
    if (removed.error() == Refusal::NotFound) return error_response(404, "not a member");
    return refusal_response(removed.error());
  }
  return {204, {}, {}, {}};
}

HttpResponse get_embed(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "viewer")) return *refused;
  auto token = context.state.embed_token(request.param("id"));
  if (!token) return refusal_response(token.error());
  // An empty token is sent as {"token": null}. Both branches are wrapped as JSON values because
  // the conditional needs one common type.
  return json_response(200, nlohmann::json{{"token", token->empty() ? nlohmann::json(nullptr) : nlohmann::json(*token)}});
}

HttpResponse post_embed(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "owner")) return *refused;
  auto token = context.state.create_embed_token(request.param("id"));
  if (!token) return refusal_response(token.error());
  return json_response(200, nlohmann::json{{"token", *token}});
}

HttpResponse delete_embed(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "owner")) return *refused;
  if (auto done = context.state.delete_embed_token(request.param("id")); !done) return refusal_response(done.error());
  return {204, {}, {}, {}};
}

}  // namespace kavelo::local_service::api
