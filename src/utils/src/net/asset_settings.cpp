/*
 * Holds the process-wide base URL and cache folder, and derives from them the full address of an
 * asset and the file it is cached in. Each setting has its own lock and is handed out as a copy,
 * so a change affects later lookups but not work already under way. The environment lookup only
 * proposes a cache folder; it takes effect once passed to set_cache_dir.
 */
#include "quillmere/utils/net/asset_settings.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include <fmt/format.h>

#include "quillmere/utils/env.hpp"
#include "quillmere/utils/siphash.hpp"

namespace quillmere::utils {
namespace {

template <typename T>
class Setting {
 public:
  void set(std::optional<T> value) {
    std::unique_lock lock(mutex_);
    value_ = std::move(value);
  }
  // Copied out so that no caller holds the lock while it waits for anything.
  std::optional<T> get() const {
    std::shared_lock lock(mutex_);
    return value_;
  }

 private:
  mutable std::shared_mutex mutex_;
  std::optional<T> value_;
};

// Never destroyed: downloads on pool threads may read them while the process exits.
Setting<std::string>& base_url_setting() {
  static auto* const setting = new Setting<std::string>;
  return *setting;
}

Setting<std::filesystem::path>& cache_dir_setting() {
  static auto* const setting = new Setting<std::filesystem::path>;
  return *setting;
}

bool is_absolute_web_url(std::string_view text) {
  return text.starts_with("http://") || text.starts_with("https://");
}

std::optional<std::string> non_empty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace

void set_base_url(std::string_view url) {
  while (url.ends_with('/')) url.remove_suffix(1);
  base_url_setting().set(std::string(url));
}

void clear_base_url() { base_url_setting().set(std::nullopt); }

void set_cache_dir(const std::filesystem::path& folder) { cache_dir_setting().set(folder); }

void clear_cache_dir() { cache_dir_setting().set(std::nullopt); }

std::string resolve_url(std::string_view path_or_url) {
  if (is_absolute_web_url(path_or_url)) return std::string(path_or_url);
  const auto base = base_url_setting().get();
  // With no base, or one that consisted only of slashes, the path is returned unchanged.
  if (!base || base->empty()) return std::string(path_or_url);
  if (path_or_url.starts_with('/')) path_or_url.remove_prefix(1);
  return fmt::format("{}/{}", *base, path_or_url);
}

std::string_view url_without_query(std::string_view url) { return url.substr(0, url.find('?')); }

std::string url_for_log(std::string_view url) {
  const std::string_view shown = url_without_query(url);
  const std::size_t scheme_end = shown.find("://");
  if (scheme_end == std::string_view::npos) return std::string(shown);
  const std::size_t authority_start = scheme_end + 3;
  const std::size_t authority_end = std::min(shown.find_first_of("/#", authority_start), shown.size());
  const std::size_t at = shown.substr(0, authority_end).rfind('@');
  if (at == std::string_view::npos || at < authority_start) return std::string(shown);
  std::string result(shown.substr(0, authority_start));
  result += shown.substr(at + 1);
  return result;
}

std::string cache_file_name_for_url(std::string_view url, CacheKey key) {
  SipHasher13 hasher;
  // Without the whole_url key, addresses that differ only in their query share one cache file.
  hasher.write_str(key == CacheKey::whole_url ? url : url_without_query(url));
  return fmt::format("{:016x}", hasher.finish());
}

std::optional<std::filesystem::path> cache_path_for_url(std::string_view url, CacheKey key) {
  const auto folder = cache_dir_setting().get();
  // No folder set means no caching; callers must handle the empty result.
  if (!folder) return std::nullopt;
  return *folder / cache_file_name_for_url(url, key);
}

std::optional<std::filesystem::path> asset_cache_dir_from_env(const EnvLookup& lookup) {
  // An empty variable counts as unset and falls through to the next. The first variable names the
  // folder itself, whereas the other two get subfolders appended.
  if (const auto explicit_dir = non_empty(lookup("QUILLMERE_CACHE_DIR"))) return std::filesystem::path(*explicit_dir);
  if (const auto xdg = non_empty(lookup("XDG_CACHE_HOME"))) return std::filesystem::path(*xdg) / "kavelo" / "assets";
  if (const auto home = non_empty(lookup("HOME"))) return std::filesystem::path(*home) / ".cache" / "kavelo" / "assets";
  return std::nullopt;
}

std::optional<std::filesystem::path> asset_cache_dir_from_env() {
  return asset_cache_dir_from_env([](std::string_view name) { return env_var(name); });
}

}  // namespace quillmere::utils
