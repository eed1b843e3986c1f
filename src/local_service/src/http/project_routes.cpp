/*
 * Answers the HTTP requests for projects and for their status and tag labels. Handlers that take a
 * JSON body check it first, then pass the path's ids and the user's id to context.state and turn
 * the outcome into a response: JSON for lists, new items and changed labels, an empty 204 for the
 * other changes. The user's id is read from request.user without a check, so these handlers need
 * routes that demand a signed-in user.
 */
#include "http/project_routes.hpp"

#include <nlohmann/json.hpp>
#include <quillmere/core/json/json_fields.hpp>
#include <quillmere/utils/clock.hpp>

#include "state/state.hpp"
#include "support/crypto.hpp"
#include "support/text.hpp"

namespace kavelo::local_service::api {

namespace fields = quillmere::core::json_fields;

namespace {

// A body that json_body rejects, a missing name and an empty name all come back as nullopt, so the
// callers need one test and one error text.
std::optional<std::string> project_name(const HttpRequest& request) {
  const auto body = json_body(request);
  if (!body) return std::nullopt;
  return fields::non_empty_string(*body, "name");
}

// NotFound gets a text that names the project; other refusals keep the answer refusal_response
// gives them.
HttpResponse project_refusal(Refusal refusal) {
  return refusal == Refusal::NotFound ? error_response(404, "project not found") : refusal_response(refusal);
}

// The text stays general because label calls can carry two ids, the project's and the option's.
HttpResponse label_refusal(Refusal refusal) {
  return refusal == Refusal::NotFound ? error_response(404, "not found") : refusal_response(refusal);
}

}  // namespace

HttpResponse list_projects(const ApiContext& context, const HttpRequest& request) {
  return json_response(200, nlohmann::json{{"projects", context.state.project_list(request.user->id)}});
}

HttpResponse post_project(const ApiContext& context, const HttpRequest& request) {
  auto name = project_name(request);
  if (!name) return error_response(400, "name must be a non-empty string");
  // The client supplies just the name. The id, the owner and the time are set here, so an "id" in
  // the body has no effect.
  Project project{new_hex_id(), std::move(*name), request.user->id, utc_timestamp(context.clock.now_unix_ms())};
  auto created = context.state.create_project(std::move(project));
  if (!created) return project_refusal(created.error());
  // Answers with what the state returned, since project has been moved from.
  return json_response(201, *created);
}

HttpResponse patch_project(const ApiContext& context, const HttpRequest& request) {
  auto name = project_name(request);
  if (!name) return error_response(400, "name must be a non-empty string");
  if (auto done = context.state.rename_project(request.param("id"), request.user->id, std::move(*name)); !done) {
    return project_refusal(done.error());
  }
  // The fields are status, content type, headers and body; a 204 leaves the last three empty.
  return {204, {}, {}, {}};
}

HttpResponse delete_project(const ApiContext& context, const HttpRequest& request) {
  if (auto done = context.state.delete_project(request.param("id"), request.user->id); !done) {
    return project_refusal(done.error());
  }
  return {204, {}, {}, {}};
}

HttpResponse favorite_project(const ApiContext& context, const HttpRequest& request) {
  if (auto done = context.state.toggle_project_favorite(request.param("id"), request.user->id); !done) {
    return project_refusal(done.error());
  }
  return {204, {}, {}, {}};
}

HttpResponse list_project_labels(const ApiContext& context, const HttpRequest& request, bool statuses) {
  auto labels = context.state.project_labels(request.param("id"), request.user->id, statuses);
  if (!labels) return label_refusal(labels.error());
  return json_response(200, *labels);
}

HttpResponse post_project_label(const ApiContext& context, const HttpRequest& request, bool statuses) {
  const auto body = json_body(request);
  // The body test must come first, because the two after it dereference the body.
  if (!body || !fields::non_empty_string(*body, "label") || fields::string_member(*body, "color") == nullptr) {
    return error_response(400, "label and color must be strings");
  }
  // Copies these two members alone, so anything else in the body is dropped.
  nlohmann::json label{{"id", new_hex_id()}, {"label", (*body)["label"]}, {"color", (*body)["color"]}};
  auto created = context.state.create_project_label(request.param("id"), request.user->id,
                                                     statuses, std::move(label));
  if (!created) return label_refusal(created.error());
  return json_response(201, *created);
}

HttpResponse patch_project_label(const ApiContext& context, const HttpRequest& request, bool statuses) {
  const auto body = json_body(request);
  // An array or a bare number can be valid JSON too, hence the separate object test.
  if (!body || !body->is_object()) return error_response(400, "bad json");
  const bool label = body->contains("label");
  const bool color = body->contains("color");
  const auto is_text = [&](const char* key) { return fields::string_member(*body, key) != nullptr; };
  // At least one member must be present, and each present one must be a string: {"color": "red"}
  // passes, while {} and {"label": "x", "color": 5} get 400.
  if ((!label && !color) || (label && !is_text("label")) || (color && !is_text("color"))) {
    return error_response(400, "label and color must be strings");
  }
  auto updated = context.state.update_project_label(request.param("id"), request.user->id,
                                                     statuses, request.param("option"), *body);
  if (!updated) return label_refusal(updated.error());
  return json_response(200, *updated);
}

HttpResponse delete_project_label(const ApiContext& context, const HttpRequest& request, bool statuses) {
  if (auto done = context.state.delete_project_label(request.param("id"), request.user->id,
                                                      statuses, request.param("option"));
      !done) {
    return label_refusal(done.error());
  }
  return {204, {}, {}, {}};
}

}  // namespace kavelo::local_service::api
