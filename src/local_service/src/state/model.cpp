/*
 * Turns boards' meta, projects and users into JSON and back. The writers put out the fields under
 * fixed keys, and the readers look up the same keys, so a renamed key must change on both sides or
 * the value falls back to its default. The readers report no errors: a value that is not an object
 * gives a default record, and list entries of the wrong shape are skipped. Callers that need an id
 * must check for it themselves, as `seed_project` does.
 */
#include "state/model.hpp"

#include <quillmere/core/json/json_fields.hpp>

namespace kavelo::local_service {

namespace fields = quillmere::core::json_fields;

// The shape of a vote nobody has taken part in. `board_meta_from_json` uses it for a board whose
// JSON has no "voting" object, so later readers find the four keys there.
nlohmann::json empty_voting_state() {
  return {{"candidateIds", nlohmann::json::array()},
          {"counts", nlohmann::json::object()},
          {"voters", nlohmann::json::object()},
          {"participants", nlohmann::json::array()}};
}

// Covers the meta alone: a board's events and snapshot are not in it. A field added to BoardMeta
// is lost on the way through JSON unless it is added here and in `board_meta_from_json`.
nlohmann::json board_meta_to_json(const BoardMeta& meta) {
  nlohmann::json members = nlohmann::json::array();
  for (const auto& member : meta.members) members.push_back({{"user_id", member.user_id}, {"role", member.role}});
  nlohmann::json value = {{"id", meta.id},
                          {"title", meta.title},
                          {"owner_id", meta.owner_id},
                          {"project_id", meta.project_id},
                          {"visibility", meta.visibility},
                          {"created_at", meta.created_at},
                          {"updated_at", meta.updated_at},
                          {"grid_type", meta.grid_type},
                          {"background_color", meta.background_color},
                          {"members", std::move(members)},
                          {"favorite_of", meta.favorite_of},
                          {"link_access", meta.link_access},
                          {"embed_token", meta.embed_token},
                          {"deleted", meta.deleted},
                          {"views", meta.views},
                          {"voting", meta.voting},
                          {"seq", meta.seq},
                          {"min_retained_seq", meta.min_retained_seq}};
  return value;
}

BoardMeta board_meta_from_json(const nlohmann::json& value) {
  BoardMeta meta;
  if (!value.is_object()) return meta;
  meta.id = fields::string_or(value, "id");
  meta.title = fields::string_or(value, "title");
  meta.owner_id = fields::string_or(value, "owner_id");
  meta.project_id = fields::string_or(value, "project_id");
  // The fallbacks named in this function for the board's own fields repeat BoardMeta's
  // initialisers ("private", "lines", "#f5f5f5", "none", 0 and 1). Change both together, or a new
  // board and one read from sparse JSON will differ.
  meta.visibility = fields::string_or(value, "visibility", "private");
  meta.created_at = fields::string_or(value, "created_at");
  meta.updated_at = fields::string_or(value, "updated_at");
  meta.grid_type = fields::string_or(value, "grid_type", "lines");
  meta.background_color = fields::string_or(value, "background_color", "#f5f5f5");
  if (const auto* members = fields::array_member(value, "members")) {
    for (const auto& member : *members) {
      // A member without a role is read as "editor". The role's text is not checked against
      // `valid_role` here.
      if (member.is_object()) meta.members.push_back({fields::string_or(member, "user_id"), fields::string_or(member, "role", "editor")});
    }
  }
  if (const auto* favorites = fields::array_member(value, "favorite_of")) {
    for (const auto& user_id : *favorites) {
      if (user_id.is_string()) meta.favorite_of.push_back(user_id.get<std::string>());
    }
  }
  meta.link_access = fields::string_or(value, "link_access", "none");
  meta.embed_token = fields::string_or(value, "embed_token");
  meta.deleted = fields::is_true(value, "deleted");
  // Without an object under "views" the empty object from BoardMeta's initialiser stays.
  if (const auto* views = fields::object_member(value, "views")) meta.views = *views;
  const auto* voting = fields::object_member(value, "voting");
  meta.voting = voting != nullptr ? *voting : empty_voting_state();
  meta.seq = fields::int64_or(value, "seq", 0);
  meta.min_retained_seq = fields::int64_or(value, "min_retained_seq", 1);
  return meta;
}

nlohmann::json project_to_json(const Project& project) {
  return {{"id", project.id},
          {"name", project.name},
          {"owner_id", project.owner_id},
          {"created_at", project.created_at},
          {"favorite", project.favorite},
          {"deleted", project.deleted},
          {"statuses", project.statuses},
          {"tags", project.tags}};
}

Project project_from_json(const nlohmann::json& value) {
  if (!value.is_object()) return {};
  // Filled by position, in the order Project declares its fields. The first four are strings and
  // the last two are bools, so reordering them there would still compile and silently swap values.
  Project project{fields::string_or(value, "id"),       fields::string_or(value, "name"),        fields::string_or(value, "owner_id"),
                  fields::string_or(value, "created_at"), fields::is_true(value, "favorite"), fields::is_true(value, "deleted")};
  // Both lists are read by the same steps; the pairs hold pointers, so the labels land in
  // `project` itself.
  for (auto [key, list] : {std::pair{"statuses", &project.statuses}, std::pair{"tags", &project.tags}}) {
    const auto* found = fields::array_member(value, key);
    if (found == nullptr) continue;
    for (const auto& label : *found) {
      // Labels are changed and deleted by their "id", so one without a string id is dropped: of
      // [{"id": "a"}, {"label": "x"}] the first alone is kept.
      if (fields::string_member(label, "id") != nullptr) list->push_back(label);
    }
  }
  return project;
}

// The full record, with the password's salt and hash. `member_record` is the form that leaves
// these out.
nlohmann::json user_to_json(const User& user) {
  return {{"id", user.id},
          {"email", user.email},
          {"username", user.username},
          {"display_name", user.display_name},
          {"profile_picture_url", user.profile_picture_url},
          {"password_salt", user.password_salt},
          {"password_hash", user.password_hash},
          {"first_name", user.first_name},
          {"last_name", user.last_name}};
}

User user_from_json(const nlohmann::json& value) {
  if (!value.is_object()) return {};
  // Nine strings by position, in User's order of declaration: a swapped pair would compile and put
  // one value under the other's name.
  return {fields::string_or(value, "id"),           fields::string_or(value, "email"),
          fields::string_or(value, "username"),     fields::string_or(value, "display_name"),
          fields::string_or(value, "profile_picture_url"), fields::string_or(value, "password_salt"),
          fields::string_or(value, "password_hash"),     fields::string_or(value, "first_name"),
          fields::string_or(value, "last_name")};
}

}  // namespace kavelo::local_service
