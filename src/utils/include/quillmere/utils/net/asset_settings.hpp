#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quillmere/utils/env.hpp"

namespace quillmere::utils {

// Process-wide asset settings, written once at start-up and read by every download (any thread).

// Stores the asset base with every trailing "/" removed; relative asset paths are resolved against it.
void set_base_url(std::string_view url);
void clear_base_url();

// Stores the asset cache folder unchanged; without one nothing is cached.
void set_cache_dir(const std::filesystem::path& folder);
void clear_cache_dir();

// "http://" and "https://" URLs (scheme case-sensitive) are returned as they are, and so is everything
// while no non-empty base is set; otherwise base + "/" + the path without one leading "/".
std::string resolve_url(std::string_view path_or_url);

// What names a URL's cache file. Assets keep one copy whatever their query (presigned addresses differ
// only in their signatures); addresses whose query is what they ask for (a favicon of "?url=...") key on
// the whole URL, or every one of them would read the first one cached.
enum class CacheKey { without_query, whole_url };

// The cache file of a URL: the cache folder joined with 16 lower-case hex digits of SipHash-1-3 (keys 0)
// over the URL up to its first "?" (or all of it, by `key`) followed by one 0xFF byte. None while no cache
// folder is set.
std::optional<std::filesystem::path> cache_path_for_url(std::string_view url, CacheKey key = CacheKey::without_query);

// The file name part of cache_path_for_url, independent of the settings.
std::string cache_file_name_for_url(std::string_view url, CacheKey key = CacheKey::without_query);

// The URL up to its first "?": what log lines and error texts show, since presigned URLs carry their
// signatures in the query.
std::string_view url_without_query(std::string_view url);

// What log lines and error texts show of a URL: url_without_query, without the user information
// ("user:password@") of its authority either.
std::string url_for_log(std::string_view url);

// The asset cache folder the environment asks for: QUILLMERE_CACHE_DIR itself, else XDG_CACHE_HOME or
// HOME + "/.cache", each followed by "kavelo/assets"; none without any of them. Empty values count as unset.
std::optional<std::filesystem::path> asset_cache_dir_from_env(const EnvLookup& lookup);
// The same through quillmere::utils::env_var.
std::optional<std::filesystem::path> asset_cache_dir_from_env();

}  // namespace quillmere::utils
