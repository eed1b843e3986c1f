#include "state/model.hpp"

namespace kavelo::local_service {

namespace {

std::string text_member(const nlohmann::json& value, const char* key, std::string fallback = {}) {
  const auto found = value.find(key);
  return found != value.end() && found->is_string() ? found->get<std::string>() : fallback;
}

std::int64_t integer_member(const nlohmann::json& value, const char* key, std::int64_t fallback) {
  const auto found = value.find(key);
  return found != value.end() && found->is_number_integer() ? found->get<std::int64_t>() : fallback;
}

bool bool_member(const nlohmann::json& value, const char* key) {
  const auto found = value.find(key);
  return found != value.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

nlohmann::json empty_voting_state() {
  return {{"candidateIds", nlohmann::json::array()},
          {"counts", nlohmann::json::object()},
          {"voters", nlohmann::json::object()},
          {"participants", nlohmann::json::array()}};
}

nlohmann::json board_meta_to_json(const BoardMeta& meta) {
  nlohmann::json members = nlohmann::json::array();
  for (const auto& member : meta.members) members.push_back({{"user_id", member.user_id}, {"role", member.role}});
  nlohmann::json value = {{"id", meta.id},
                          {"title", meta.title},
                          {"owner_id", meta.owner_id},
                          {"project_id", meta.project_id},
                          {"visibility", meta.visibility},
                          {"created_at", meta.created_at},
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
  meta.id = text_member(value, "id");
  meta.title = text_member(value, "title");
  meta.owner_id = text_member(value, "owner_id");
  meta.project_id = text_member(value, "project_id");
  meta.visibility = text_member(value, "visibility", "private");
  meta.created_at = text_member(value, "created_at");
  meta.grid_type = text_member(value, "grid_type", "lines");
  meta.background_color = text_member(value, "background_color", "#f5f5f5");
  if (const auto members = value.find("members"); members != value.end() && members->is_array()) {
    for (const auto& member : *members) {
      if (member.is_object()) meta.members.push_back({text_member(member, "user_id"), text_member(member, "role", "editor")});
    }
  }
  if (const auto favorites = value.find("favorite_of"); favorites != value.end() && favorites->is_array()) {
    for (const auto& user_id : *favorites) {
      if (user_id.is_string()) meta.favorite_of.push_back(user_id.get<std::string>());
    }
  }
  meta.link_access = text_member(value, "link_access", "none");
  meta.embed_token = text_member(value, "embed_token");
  meta.deleted = bool_member(value, "deleted");
  if (const auto views = value.find("views"); views != value.end() && views->is_object()) meta.views = *views;
  const auto voting = value.find("voting");
  meta.voting = voting != value.end() && voting->is_object() ? *voting : empty_voting_state();
  meta.seq = integer_member(value, "seq", 0);
  meta.min_retained_seq = integer_member(value, "min_retained_seq", 1);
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
  Project project{text_member(value, "id"),       text_member(value, "name"),        text_member(value, "owner_id"),
                  text_member(value, "created_at"), bool_member(value, "favorite"), bool_member(value, "deleted")};
  for (auto [key, list] : {std::pair{"statuses", &project.statuses}, std::pair{"tags", &project.tags}}) {
    const auto found = value.find(key);
    if (found == value.end() || !found->is_array()) continue;
    for (const auto& label : *found) {
      if (label.is_object() && label.contains("id") && label["id"].is_string()) list->push_back(label);
    }
  }
  return project;
}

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
  return {text_member(value, "id"),           text_member(value, "email"),
          text_member(value, "username"),     text_member(value, "display_name"),
          text_member(value, "profile_picture_url"), text_member(value, "password_salt"),
          text_member(value, "password_hash"),     text_member(value, "first_name"),
          text_member(value, "last_name")};
}

}  // namespace kavelo::local_service
