#pragma once

#include <optional>
#include <string>

#include "quillmere/utils/net/http_client.hpp"

namespace quillmere::client {

// The token a login response hands out, by the first source that has one: the JSON body's string member
// "access_token" (a body that is not JSON has none), the Authorization header with every leading "Bearer "
// removed and blanks trimmed (even when that leaves nothing), then the first non-empty "auth_token=" part
// of the Set-Cookie headers in arrival order. Header values that are not visible ASCII are skipped.
std::optional<std::string> discover_token(const utils::HttpResponse& response);

}  // namespace quillmere::client
