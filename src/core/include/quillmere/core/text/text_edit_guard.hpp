#pragma once

#include <string>

namespace quillmere::core::text {

// World resource of the text system: while `enabled` is on, only the user named by `user_id` may open
// another user's text for editing (a sticky note refuses a different author). The application inserts it
// off, with an empty user id, when a board opens; a world without it behaves as if it were off.
struct TextEditGuard {
  std::string user_id;
  bool enabled = false;

  friend bool operator==(const TextEditGuard&, const TextEditGuard&) = default;
};

}  // namespace quillmere::core::text
