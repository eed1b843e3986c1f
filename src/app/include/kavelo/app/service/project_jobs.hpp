#pragma once

#include <expected>
#include <optional>
#include <string>

#include "kavelo/app/messages/message.hpp"
#include "kavelo/app/service/service_call.hpp"
#include "kavelo/app/update/task.hpp"

// The home screen's project actions. Each is one service call; the name is sent exactly as given (the
// dispatcher trims it), and project ids go into the paths as one percent-encoded segment.
namespace kavelo::app {

// The new project's "id" text from the creation's answer; every other member is ignored.
Outcome<std::string> project_created_from_answer(const std::expected<ServiceAnswer, std::string>& answer);

// POST "{}/projects" with {"name"}: `ProjectCreated`.
Job create_project(std::string api_base, std::optional<std::string> token, std::string name,
                   ServiceTransport transport);
// PATCH "{}/projects/{}" with {"name"}: `ProjectChangeDone`.
Job rename_project(std::string api_base, std::optional<std::string> token, std::string project_id, std::string name,
                   ServiceTransport transport);
// DELETE "{}/projects/{}": `ProjectChangeDone`.
Job delete_project(std::string api_base, std::optional<std::string> token, std::string project_id,
                   ServiceTransport transport);
// POST "{}/projects/{}/favorite" without a body (the service flips the mark): `ProjectChangeDone`.
Job toggle_project_favorite(std::string api_base, std::optional<std::string> token, std::string project_id,
                            ServiceTransport transport);

}  // namespace kavelo::app
