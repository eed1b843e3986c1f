#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quillmere::client {

// One collaborator present on a board.
struct Participant {
  std::string user_id;
  std::string display_name;  // may be empty
  std::optional<std::string> profile_picture_url;  // absent when missing or empty

  friend bool operator==(const Participant&, const Participant&) = default;
};

// Entries without a string "user_id" are skipped. The name is "display_name" when present, else
// "username"; a member that is not a string gives an empty name (no fall back).
std::vector<Participant> participants_from_json(std::span<const nlohmann::json> values);

}  // namespace quillmere::client
