#pragma once

#include <string>

namespace quillmere::core {

// World resource published by the application: while active, the text of elements owned by another user
// (by their EntityOwner, else their parent's) is drawn as grey bars. It hides drawing only.
struct TextOwnerMask {
  std::string local_user_id;
  bool active = false;
};

// The same resource under the name the text renderer's side uses for it.
using TextOwnerFilter = TextOwnerMask;

}  // namespace quillmere::core
