#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kavelo::local_service {

// The seed with the bytes of every stored file that names a built asset ("asset": a path relative to the
// assets folder, such as "demo/welcome.mp4") read in under "text", as the seed's own text files are kept.
// A file made at build time may be missing (no assets folder, or a build without it): that upload is left
// out with a warning, and the rest of the seed stands. A path that leaves the folder fails the seed.
std::expected<nlohmann::json, std::string> seed_with_asset_files(
    const nlohmann::json& seed, const std::optional<std::filesystem::path>& assets_dir);

}  // namespace kavelo::local_service
