#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "state/store.hpp"

namespace kavelo::local_service {

// The state in "state.sqlite3" (WAL mode) inside a folder, and uploaded bytes as files in "files/" named by
// their hash. Each write is its own committed transaction.
std::expected<std::unique_ptr<Store>, std::string> open_sqlite_store(const std::filesystem::path& folder);

}  // namespace kavelo::local_service
