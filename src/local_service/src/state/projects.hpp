#pragma once

#include <nlohmann/json.hpp>

#include "state/model.hpp"

// Projects and their labels. State's own methods on them (`project_list`, `create_project`, `rename_project`,
// `delete_project`, `toggle_project_favorite` and the `project_labels` family) are declared in
// state/state.hpp and defined in state/projects.cpp.
namespace kavelo::local_service {

// The project as the home screen lists it: {"id", "name", "created_at", "is_favorite"}.
nlohmann::json project_record(const Project& project);

}  // namespace kavelo::local_service
