#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "http/message.hpp"

namespace kavelo::local_service {

// The file name a site's favicon is cached under: the host of an http or https URL, lower-cased, without
// its user part, its port and one leading "www.", made only of letters, digits, dots and hyphens, with no
// empty label. None for anything else, so that no URL can name a file outside the folder.
std::optional<std::string> favicon_host(std::string_view url);

// GET /link/favicon?url=: "<dir>/<host>.png" as image/png; 404 {"error": "favicon not cached"} when there
// is no such file (or no folder); 400 {"error": "url must be an http or https address"} for a missing or
// unusable url. Never opens a connection anywhere: the service only serves what is already cached.
HttpResponse serve_favicon(const std::optional<std::filesystem::path>& dir, const std::optional<std::string>& url);

}  // namespace kavelo::local_service
