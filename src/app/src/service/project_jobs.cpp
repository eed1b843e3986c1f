/*
 * Builds the jobs that create, rename, delete and favorite projects. Each builder makes its
 * request at once, and the job's closure sends it when run. Creating a project needs the new id
 * from the answer's body, so it has its own parser and message; the other three go through
 * project_change, which looks only at the status. Errors travel inside the message as text that
 * starts with the name of the call.
 */
#include "kavelo/app/service/project_jobs.hpp"
#include "kavelo/app/service/service_call.hpp"

#include <nlohmann/json.hpp>

namespace kavelo::app {

namespace {

using nlohmann::json;

// Gives the inputs shared by the jobs that act on an existing project; rename_project appends the
// new name to them.
std::vector<JobInput> project_inputs(const std::string& api_base, const std::optional<std::string>& token,
                                     const std::string& project_id) {
  return {{"api_base", api_base}, {"token", token_text(token)}, {"project_id", project_id}};
}

// One change whose answer is only its status.
Job project_change(std::string name, std::vector<JobInput> inputs, ServiceRequest request, std::string call_name,
                   ServiceTransport transport) {
  // call_name serves for both kinds of failure: "delete project: ..." when the send fails and
  // "delete project failed: HTTP ..." when the service refuses.
  return Job{std::move(name), std::move(inputs), {},
             [request = std::move(request), call_name = std::move(call_name), transport = std::move(transport)] {
               return make_message<msg::ProjectChangeDone>(call_done(transport(request), call_name, call_name));
             }};
}

}  // namespace

// A successful status is not enough: the body must be an object with a string "id". A numeric id
// such as {"id": 7} therefore ends in "create project: no id", as does an array.
Outcome<std::string> project_created_from_answer(const std::expected<ServiceAnswer, std::string>& answer) {
  auto parsed = call_json(answer, "create project", "create project", "create project json");
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if (parsed->is_object()) {
    if (const auto id = parsed->find("id"); id != parsed->end() && id->is_string()) return id->get<std::string>();
  }
  return std::unexpected(std::string("create project: no id"));
}

Job create_project(std::string api_base, std::optional<std::string> token, std::string name,
                   ServiceTransport transport) {
  ServiceRequest request = service_request("POST", service_url(api_base, {"projects"}), token);
  // The nested braces make an object, such as {"name":"Plan"}. By default dump throws on text that
  // is not valid UTF-8, so the name must be valid before the job is built.
  request.json_body = json{{"name", name}}.dump();
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)}, {"name", name}};
  return Job{"create_project", std::move(inputs), {}, [request = std::move(request), transport = std::move(transport)] {
               return make_message<msg::ProjectCreated>(project_created_from_answer(transport(request)));
             }};
}

Job rename_project(std::string api_base, std::optional<std::string> token, std::string project_id, std::string name,
                   ServiceTransport transport) {
  ServiceRequest request = service_request("PATCH", service_url(api_base, {"projects", project_id}), token);
  request.json_body = json{{"name", name}}.dump();
  std::vector<JobInput> inputs = project_inputs(api_base, token, project_id);
  inputs.push_back({"name", name});
  return project_change("rename_project", std::move(inputs), std::move(request), "rename project",
                        std::move(transport));
}

Job delete_project(std::string api_base, std::optional<std::string> token, std::string project_id,
                   ServiceTransport transport) {
  // The request is complete before project_inputs reads the same strings; nothing here moves them,
  // so both see the full values.
  ServiceRequest request = service_request("DELETE", service_url(api_base, {"projects", project_id}), token);
  return project_change("delete_project", project_inputs(api_base, token, project_id), std::move(request),
                        "delete project", std::move(transport));
}

// The request has no body, so it does not tell the service which state the caller wants.
Job toggle_project_favorite(std::string api_base, std::optional<std::string> token, std::string project_id,
                            ServiceTransport transport) {
  ServiceRequest request =
      service_request("POST", service_url(api_base, {"projects", project_id, "favorite"}), token);
  return project_change("toggle_project_favorite", project_inputs(api_base, token, project_id), std::move(request),
                        "project favorite", std::move(transport));
}

}  // namespace kavelo::app
