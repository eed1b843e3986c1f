/*
 * Answers the account requests: logging in, reading and changing the signed-in user's account, and
 * searching users. A handler checks the request's shape first, then asks the state to act, and
 * turns a refusal from the state into an HTTP answer through refusal_response. The handlers that
 * act for a signed-in user dereference request.user, so it must be set before they run; login
 * works from the body and the remote address instead. Accounts go out through public_user, so
 * login, me and patch_user show a user the same way.
 */
#include "http/user_routes.hpp"

#include <nlohmann/json.hpp>
#include <quillmere/core/json/json_fields.hpp>

#include "http/multipart.hpp"
#include "state/state.hpp"
#include "support/crypto.hpp"
#include "support/login_throttle.hpp"
#include "support/text.hpp"

namespace kavelo::local_service::api {

namespace fields = quillmere::core::json_fields;

namespace {

// Copies the fields by name, so a field added to User stays out of the answers until it is added
// here. The picture and the first and last name are left out when empty: a client sees a missing
// key, not "".
nlohmann::json public_user(const User& user) {
  nlohmann::json value = {{"id", user.id}, {"email", user.email}, {"username", user.username},
                          {"display_name", user.display_name}};
  if (!user.profile_picture_url.empty()) value["profile_picture_url"] = user.profile_picture_url;
  if (!user.first_name.empty()) value["first_name"] = user.first_name;
  if (!user.last_name.empty()) value["last_name"] = user.last_name;
  return value;
}

// Starts from an answer with the user alone, which the mode then replaces or adds a header to. In
// Body mode the token stands beside the user as "access_token"; in Header mode the body keeps just
// the user and the token goes into "Authorization: Bearer ...".
HttpResponse login_answer(const ApiContext& context, const std::string& token, const User& user) {
  HttpResponse response = json_response(200, nlohmann::json{{"user", public_user(user)}});
  switch (context.state.login_mode()) {
    case LoginMode::Body:
      response = json_response(200, nlohmann::json{{"access_token", token}, {"user", public_user(user)}});
      break;
    case LoginMode::Header: response.headers.emplace_back("Authorization", "Bearer " + token); break;
    case LoginMode::Cookie:
      // Two separate Set-Cookie headers, the token in the second: a client has to look through
      // them all by name to find auth_token.
      response.headers.emplace_back("Set-Cookie", "theme=light; Path=/");
      response.headers.emplace_back("Set-Cookie", "auth_token=" + token + "; Path=/; HttpOnly; SameSite=Strict");
      break;
    case LoginMode::EmptyCookie: response.headers.emplace_back("Set-Cookie", "auth_token=; Path=/"); break;
    case LoginMode::None: break;
  }
  return response;
}

// A user changes only their own account.
std::optional<HttpResponse> refuse_other_user(const HttpRequest& request) {
  if (request.param("id") != request.user->id) return error_response(403, "not your account");
  return std::nullopt;
}

}  // namespace

HttpResponse login(const ApiContext& context, const HttpRequest& request) {
  const auto body = json_body(request);
  if (!body || !body->is_object()) return error_response(400, "bad json");
  const std::string* email = fields::string_member(*body, "email");
  const std::string* password = fields::string_member(*body, "password");
  if (email == nullptr || password == nullptr) return error_response(400, "email and password are required");
  // Refused before the hash is computed: a guesser at the limit costs nothing more.
  const auto attempt = context.throttle.admit(*email, request.remote_address);
  // HTTP reads a bare number in Retry-After as seconds, so the count in the throttle's error has
  // to be in seconds.
  if (!attempt) {
    HttpResponse refused = error_response(429, "too many failed logins, try again later");
    refused.headers.emplace_back("Retry-After", std::to_string(attempt.error().count()));
    return refused;
  }
  const auto user = context.state.login(*email, *password);
  // One answer for whatever made the login fail, so the client cannot tell an unknown email from a
  // wrong password. Returning here skips succeeded(), which is how the throttle tells this attempt
  // from a good one.
  if (!user) return error_response(401, "invalid credentials");
  context.throttle.succeeded(*attempt);
  auto token = context.state.issue_token(user->id);
  if (!token) return refusal_response(token.error());
  return login_answer(context, *token, *user);
}

HttpResponse me(const ApiContext& /*context*/, const HttpRequest& request) {
  return json_response(200, public_user(*request.user));
}

HttpResponse get_preferences(const ApiContext& context, const HttpRequest& request) {
  return json_response(200, context.state.color_preferences(request.user->id));
}

HttpResponse patch_preferences(const ApiContext& context, const HttpRequest& request) {
  const auto body = json_body(request);
  if (!body || !body->is_object()) return error_response(400, "bad json");
  return json_response(200, context.state.update_color_preferences(request.user->id, *body));
}

// Works on a copy of the account and writes all three names back, so a member missing from the
// body keeps its value: {"first_name": "Ada"} leaves username and last_name as they were. Nothing
// is stored until the whole body has passed, so one bad member refuses the lot.
HttpResponse patch_user(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_other_user(request)) return *refused;
  const auto body = json_body(request);
  if (!body || !body->is_object()) return error_response(400, "bad json");
  User user = *request.user;
  // Paired by index with the names below; the order of both lists and the loop's 3 must change
  // together. The pointers lead into the local copy.
  std::string* const targets[] = {&user.username, &user.first_name, &user.last_name};
  const char* const names[] = {"username", "first_name", "last_name"};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto member = body->find(names[i]);
    if (member == body->end()) continue;
    if (!member->is_string()) return error_response(400, std::string(names[i]) + " must be a string");
    *targets[i] = member->get<std::string>();
  }
  // Catches a username sent as "". The first and last name may be emptied, and public_user then
  // leaves them out.
  if (user.username.empty()) return error_response(400, "username must not be empty");
  auto changed = context.state.set_user_names(user.id, user.username, user.first_name, user.last_name);
  if (!changed) return refusal_response(changed.error());
  return json_response(200, public_user(*changed));
}

HttpResponse post_profile_picture(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_other_user(request)) return *refused;
  const auto boundary = multipart_boundary(request.header("content-type").value_or(""));
  if (!boundary) return error_response(400, "expected multipart/form-data");
  auto parts = parse_multipart(request.body, *boundary);
  if (!parts) return error_response(400, parts.error());
  // The size is tested first because front() on an empty list is undefined.
  if (parts->size() != 1 || parts->front().name != "profile_picture") {
    return error_response(400, "expected exactly one file part \"profile_picture\"");
  }
  RecordedPart& part = parts->front();
  // Drops parameters and case before comparing: "Image/PNG; name=x" becomes "image/png". Without a
  // ';' find gives npos and substr takes the whole text.
  const std::string type = ascii_lower(part.content_type.substr(0, part.content_type.find(';')));
  if (type != "image/jpeg" && type != "image/png" && type != "image/gif") {
    return error_response(415, "unsupported content type");
  }
  Upload upload;
  upload.object_key = "users/" + percent_encode(request.user->id) + "/avatar/" + new_hex_id();
  // The hash and the size below are taken before put_upload, where the bytes are moved out of the
  // part.
  upload.hash = sha256_hex(part.bytes);
  upload.content_type = type;
  upload.file_name = part.file_name;
  upload.size = part.bytes.size();
  // Stored before the account is given its URL, so a refused upload leaves the old picture in
  // place.
  if (auto kept = context.state.put_upload(upload, std::move(part.bytes)); !kept) return refusal_response(kept.error());
  const std::string url = download_url(context, upload.object_key);
  if (auto changed = context.state.set_profile_picture(request.user->id, url); !changed) {
    return refusal_response(changed.error());
  }
  return json_response(200, nlohmann::json{{"profile_picture_url", url}});
}

HttpResponse change_password(const ApiContext& context, const HttpRequest& request) {
  const auto body = json_body(request);
  if (!body || !body->is_object()) return error_response(400, "bad json");
  const std::string* current = fields::string_member(*body, "current_password");
  const std::string* next = fields::string_member(*body, "new_password");
  if (current == nullptr || next == nullptr) {
    return error_response(400, "current_password and new_password must be strings");
  }
  if (next->size() < 8) return error_response(400, "new password too short");
  // The caller's token goes along so that the session making the change can be told from the
  // user's others.
  auto changed = context.state.change_password(request.user->id, *current, *next, request.token);
  if (!changed) {
    if (changed.error() == Refusal::Invalid) return error_response(400, "current password is wrong");
    return refusal_response(changed.error());
  }
  return json_response(200, nlohmann::json{{"ok", true}});
}

HttpResponse search_users(const ApiContext& context, const HttpRequest& request) {
  const auto query = request.query_value("q");
  if (!query || query->empty()) return error_response(400, "missing q");
  // A missing limit counts as 10. One outside the range is refused, not clamped: 0 and 51 both
  // give 400. The lower bound also keeps a negative number from turning huge in the cast to
  // size_t.
  const auto limit = parse_int64(request.query_value("limit").value_or("10"));
  if (!limit || *limit < 1 || *limit > 50) return error_response(400, "limit must be 1 to 50");
  return json_response(200, context.state.search_users(*query, static_cast<std::size_t>(*limit)));
}

}  // namespace kavelo::local_service::api
