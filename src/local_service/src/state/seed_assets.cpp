/*
 * Replaces the "asset" path of a seed's uploads with the file's bytes under "text". The seed
 * passed in stays as it is; a copy with a rebuilt "uploads" list is returned. A malformed path or
 * a failed read ends the whole seed with an error, while an absent file costs just its own upload.
 */
#include "state/seed_assets.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include <quillmere/utils/log.hpp>

namespace kavelo::local_service {
namespace {

constexpr const char* seed_log_target = "kavelo::local_service";

// The file under the folder, or an error for a path that climbs out of it or is absolute.
std::expected<std::filesystem::path, std::string> asset_path(const std::filesystem::path& root,
                                                            const std::string& relative) {
  const std::filesystem::path path(relative);
  // Joining an absolute path to the folder would drop the folder, and on Windows a path such as
  // "C:clip.mp4" has a drive without being absolute, hence the check of the root name.
  if (relative.empty() || path.is_absolute() || path.has_root_name()) {
    return std::unexpected("seed: an upload's \"asset\" must be a path inside the assets folder");
  }
  for (const auto& part : path) {
    // Judged by spelling, without touching the disk: "a/../b.mp4" is refused too, though it would
    // end inside the folder.
    if (part == "..") return std::unexpected("seed: an upload's \"asset\" must be a path inside the assets folder");
  }
  return root / path;
}

}  // namespace

std::expected<nlohmann::json, std::string> seed_with_asset_files(
    const nlohmann::json& seed, const std::optional<std::filesystem::path>& assets_dir) {
  if (!seed.is_object()) return seed;
  const auto uploads = seed.find("uploads");
  if (uploads == seed.end() || !uploads->is_array()) return seed;
  nlohmann::json out = seed;
  nlohmann::json kept = nlohmann::json::array();
  for (const nlohmann::json& upload : *uploads) {
    const auto asset = upload.is_object() ? upload.find("asset") : upload.end();
    if (!upload.is_object() || asset == upload.end()) {
      kept.push_back(upload);
      continue;
    }
    if (!asset->is_string()) return std::unexpected("seed: an upload's \"asset\" is not a string");
    const std::string relative = asset->get<std::string>();
    // Checked even without an assets folder, so a bad path fails the seed on such a setup as well.
    const auto path = asset_path(assets_dir.value_or(std::filesystem::path{}), relative);
    if (!path) return std::unexpected(path.error());
    std::error_code error;
    // The `error_code` overload keeps a failed lookup from throwing; the file then counts as
    // missing.
    if (!assets_dir || !std::filesystem::is_regular_file(*path, error)) {
      quillmere::utils::logger(seed_log_target).warn("seed: asset {} not found, its upload is left out", relative);
      continue;
    }
    std::ifstream input(*path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    if (!input && !input.eof()) return std::unexpected("seed: asset " + relative + " could not be read");
    nlohmann::json filled = upload;
    filled.erase("asset");
    // The bytes go in raw, so a binary file need not be valid UTF-8. nlohmann's `dump()` throws on
    // such strings by default.
    filled["text"] = std::move(bytes);
    kept.push_back(std::move(filled));
  }
  out["uploads"] = std::move(kept);
  return out;
}

}  // namespace kavelo::local_service
