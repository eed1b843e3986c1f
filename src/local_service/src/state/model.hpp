#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace kavelo::local_service {

struct User {
  std::string id;
  std::string email;
  std::string username;
  std::string display_name;
  std::string profile_picture_url;
  // The password itself is never kept: the hash names its method, rounds and salt; a hash of the first form
  // (bare hex digits) has its salt here, empty for the current form.
  std::string password_salt;
  std::string password_hash;
  std::string first_name;
  std::string last_name;
};

struct Member {
  std::string user_id;
  std::string role;  // "viewer", "editor" or "owner"
};

struct Event {
  std::int64_t seq = 0;
  std::string session_id;
  std::string event_type;
  std::optional<std::string> client_event_id;
  nlohmann::json payload;
};

struct Snapshot {
  std::int64_t seq = 0;
  nlohmann::json state;
  std::string etag;
};

// Everything of a board but its event log and snapshot.
struct BoardMeta {
  std::string id;
  std::string title;
  std::string owner_id;
  std::string project_id;  // empty: the board belongs to no project
  std::string visibility = "private";  // "private" or "public"
  std::string created_at;  // "2024-03-01T10:00:00Z"; empty for boards seeded without one
  std::string updated_at;  // the last change of its title or content, in the same form; empty: none since creation
  std::string grid_type = "lines";
  std::string background_color = "#f5f5f5";
  std::vector<Member> members;
  std::vector<std::string> favorite_of;  // the users who marked the board as a favourite
  std::string link_access = "none";      // what a plain link grants: "none", "viewer" or "editor"
  std::string embed_token;               // empty: the board has no embed code
  bool deleted = false;                  // a deleted board is kept only as this mark
  nlohmann::json views = nlohmann::json::object();  // user id → the view that user saved last
  nlohmann::json voting;
  std::int64_t seq = 0;               // the last seq given out
  std::int64_t min_retained_seq = 1;  // events below it were dropped
};

struct Board {
  BoardMeta meta;
  std::optional<Snapshot> snapshot;
  std::vector<Event> events;  // ascending seq
  std::unordered_map<std::string, std::int64_t> seq_by_client_event;
};

// A project groups boards of its owner.
struct Project {
  std::string id;
  std::string name;
  std::string owner_id;
  std::string created_at;
  bool favorite = false;  // projects have one owner, whose mark this is
  bool deleted = false;
  // The labels task cards take, each {"id", "label", "color"}, in the order they were made.
  nlohmann::json statuses = nlohmann::json::array();
  nlohmann::json tags = nlohmann::json::array();
};

// One stored file, found by its object key; the bytes are kept under their hash.
struct Upload {
  std::string object_key;
  std::string board_id;
  std::string hash;
  std::string content_type;
  std::string file_name;
  std::uint64_t size = 0;
};

// A converted PDF: one SVG per page is drawn on request.
struct Document {
  std::string id;
  std::string board_id;
  std::int64_t page_count = 0;
  double page_width = 595.5;
  double page_height = 842.25;
  std::string source_object_key;
  std::string source_name;
};

nlohmann::json empty_voting_state();
nlohmann::json board_meta_to_json(const BoardMeta& meta);
BoardMeta board_meta_from_json(const nlohmann::json& value);
nlohmann::json project_to_json(const Project& project);
Project project_from_json(const nlohmann::json& value);
nlohmann::json user_to_json(const User& user);
User user_from_json(const nlohmann::json& value);

}  // namespace kavelo::local_service
