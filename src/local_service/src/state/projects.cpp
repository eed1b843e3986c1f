/*
 * Keeps projects and their status and tag labels, in memory and, when there is a store, in the
 * store as well. A change is made on a copy of the project, written to the store first and then
 * put in place of the old one, so a failed write leaves memory as it was. Renaming, deleting and
 * marking as a favourite go through `find_project` and are open to the owner alone. The label
 * methods go through `labelled_project`, which also lets in members of the project's boards.
 * Deleted projects stay in `projects_` with a mark, and the lookups treat them as absent.
 */
#include "state/projects.hpp"

#include <algorithm>

#include <quillmere/core/json/json_fields.hpp>

#include "state/boards.hpp"
#include "state/state.hpp"

namespace kavelo::local_service {

namespace fields = quillmere::core::json_fields;

nlohmann::json project_record(const Project& project) {
  return {{"id", project.id},
          {"name", project.name},
          {"created_at", project.created_at},
          {"is_favorite", project.favorite}};
}

std::expected<void, std::string> State::seed_project(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected("seed: a project is not an object");
  Project project = project_from_json(value);
  if (project.id.empty()) return std::unexpected("seed: a project needs \"id\"");
  // A project already held wins over the seed's. This covers deleted ones too, as their entries
  // stay in the map, so seeding again does not bring a deleted project back. Of two seed entries
  // with one id, the first counts.
  if (projects_.contains(project.id)) return {};
  if (store_) {
    // The store comes first: when it refuses, the project is not added to memory either.
    if (auto kept = store_->put_project(project); !kept) return kept;
  }
  projects_[project.id] = std::move(project);
  return {};
}

nlohmann::json State::project_list(std::string_view user_id) const {
  std::lock_guard lock(mutex_);
  // Pointers into `projects_` spare copying whole projects for the sort; they hold because the
  // lock is kept until the list is built.
  std::vector<const Project*> owned;
  for (const auto& [id, project] : projects_) {
    if (project.owner_id == user_id && !project.deleted) owned.push_back(&project);
  }
  std::ranges::sort(owned, created_before<Project>);
  nlohmann::json list = nlohmann::json::array();
  for (const Project* project : owned) {
    list.push_back(project_record(*project));
  }
  return list;
}

// Takes no lock: the callers hold `mutex_` for as long as they use the pointer. A missing project,
// a deleted one and another owner's all give null, so the answer does not reveal that someone
// else's project exists.
Project* State::find_project(std::string_view project_id, std::string_view owner_id) {
  const auto found = projects_.find(project_id);
  if (found == projects_.end() || found->second.deleted || found->second.owner_id != owner_id) return nullptr;
  return &found->second;
}

// `project` is the entry inside `projects_`, and `changed` the edited copy. The entry is
// overwritten after the store has taken the copy; without a store the change lives in memory
// alone. Callers hold `mutex_`.
Outcome<void> State::replace_project(Project& project, Project changed) {
  if (store_) {
    if (auto kept = keep(store_->put_project(changed)); !kept) return kept;
  }
  project = std::move(changed);
  return {};
}

Outcome<nlohmann::json> State::create_project(Project project) {
  std::lock_guard lock(mutex_);
  if (!users_.contains(project.owner_id)) return std::unexpected(Refusal::NotFound);
  // Deleted projects still count as holding their id, so it can't be given to a new one.
  if (project.id.empty() || projects_.contains(project.id)) return std::unexpected(Refusal::Invalid);
  if (store_) {
    if (auto kept = keep(store_->put_project(project)); !kept) return std::unexpected(kept.error());
  }
  // Built before the project is moved into the map, which leaves its strings unspecified.
  nlohmann::json record = {{"id", project.id}, {"name", project.name}, {"created_at", project.created_at},
                           {"is_favorite", false}};
  const std::string id = project.id;
  projects_[id] = std::move(project);
  return record;
}

Outcome<void> State::rename_project(std::string_view project_id, std::string_view owner_id, std::string name) {
  std::lock_guard lock(mutex_);
  Project* project = find_project(project_id, owner_id);
  if (project == nullptr) return std::unexpected(Refusal::NotFound);
  Project changed = *project;
  changed.name = std::move(name);
  return replace_project(*project, std::move(changed));
}

Outcome<void> State::delete_project(std::string_view project_id, std::string_view owner_id) {
  std::lock_guard lock(mutex_);
  Project* project = find_project(project_id, owner_id);
  if (project == nullptr) return std::unexpected(Refusal::NotFound);
  Project changed = *project;
  // Just a mark: the entry stays, and the boards keep their `project_id`.
  changed.deleted = true;
  return replace_project(*project, std::move(changed));
}

Outcome<void> State::toggle_project_favorite(std::string_view project_id, std::string_view owner_id) {
  std::lock_guard lock(mutex_);
  Project* project = find_project(project_id, owner_id);
  if (project == nullptr) return std::unexpected(Refusal::NotFound);
  Project changed = *project;
  changed.favorite = !changed.favorite;
  return replace_project(*project, std::move(changed));
}

// Decides who may see (`change` false) or change (`change` true) a project's labels. The owner may
// do both. Others get their right from their seats on the project's boards: no seat gives
// NotFound, as if there were no project, and seats as viewer alone allow reading but give
// Forbidden for a change. The pointer leads into `projects_`, so callers hold `mutex_` while they
// use it.
Outcome<Project*> State::labelled_project(std::string_view project_id, std::string_view user_id, bool change) {
  const auto found = projects_.find(project_id);
  if (found == projects_.end() || found->second.deleted) return std::unexpected(Refusal::NotFound);
  Project& project = found->second;
  if (project.owner_id == user_id) return &project;
  // Every member of a board of the project works with its statuses and tags: the popups of its task cards
  // list them. Only those who may edit such a board may change them.
  bool member = false;
  for (const auto& [id, board] : boards_) {
    if (board.meta.deleted || board.meta.project_id != project.id) continue;
    const auto seat = std::ranges::find(board.meta.members, user_id, &Member::user_id);
    if (seat == board.meta.members.end()) continue;
    if (seat->role == "editor" || seat->role == "owner") return &project;
    // The search goes on after a viewer's seat, as a later board may seat the same user as editor:
    // viewer on one board and editor on another may change labels.
    member = true;
  }
  if (!member) return std::unexpected(Refusal::NotFound);
  if (change) return std::unexpected(Refusal::Forbidden);
  return &project;
}

Outcome<nlohmann::json> State::project_labels(std::string_view project_id, std::string_view user_id, bool statuses) {
  std::lock_guard lock(mutex_);
  const auto project = labelled_project(project_id, user_id, false);
  if (!project) return std::unexpected(project.error());
  return statuses ? (*project)->statuses : (*project)->tags;
}

Outcome<nlohmann::json> State::create_project_label(std::string_view project_id, std::string_view user_id,
                                                    bool statuses, nlohmann::json label) {
  std::lock_guard lock(mutex_);
  const auto project = labelled_project(project_id, user_id, true);
  if (!project) return std::unexpected(project.error());
  // The first star opens the Outcome, the second follows the pointer; the copy takes the change,
  // so the project stays as it was if the store refuses.
  Project changed = **project;
  (statuses ? changed.statuses : changed.tags).push_back(label);
  if (auto kept = replace_project(**project, std::move(changed)); !kept) return std::unexpected(kept.error());
  // The label goes back as the caller made it, id included; it is not checked here.
  return label;
}

Outcome<nlohmann::json> State::update_project_label(std::string_view project_id, std::string_view user_id,
                                                    bool statuses, std::string_view label_id,
                                                    const nlohmann::json& change) {
  std::lock_guard lock(mutex_);
  const auto project = labelled_project(project_id, user_id, true);
  if (!project) return std::unexpected(project.error());
  Project changed = **project;
  nlohmann::json& list = statuses ? changed.statuses : changed.tags;
  for (auto& label : list) {
    if (fields::string_or(label, "id") != label_id) continue;
    // Only these two keys are taken over. A change of {"color": "#fff", "id": "x"} sets the color
    // and leaves the id, by which the label is found.
    for (const char* key : {"label", "color"}) {
      if (change.contains(key)) label[key] = change[key];
    }
    // `label` refers into `changed`, which the next line moves away, so the answer is copied
    // first.
    nlohmann::json updated = label;
    if (auto kept = replace_project(**project, std::move(changed)); !kept) return std::unexpected(kept.error());
    return updated;
  }
  return std::unexpected(Refusal::NotFound);
}

Outcome<void> State::delete_project_label(std::string_view project_id, std::string_view user_id, bool statuses,
                                          std::string_view label_id) {
  std::lock_guard lock(mutex_);
  const auto project = labelled_project(project_id, user_id, true);
  if (!project) return std::unexpected(project.error());
  Project changed = **project;
  nlohmann::json& list = statuses ? changed.statuses : changed.tags;
  const auto before = list.size();
  nlohmann::json kept_labels = nlohmann::json::array();
  for (auto& label : list) {
    // The labels can be moved out because `list` belongs to the copy, which is thrown away if
    // nothing matched.
    if (fields::string_or(label, "id") != label_id) kept_labels.push_back(std::move(label));
  }
  // An unchanged count means no label had the id: three labels with one match leave two, with none
  // they leave three. Nothing is written in that case.
  if (kept_labels.size() == before) return std::unexpected(Refusal::NotFound);
  list = std::move(kept_labels);
  return replace_project(**project, std::move(changed));
}
}  // namespace kavelo::local_service
