#include "quillmere/scene/plugin_config.hpp"

#include <optional>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace quillmere::scene {
namespace {

using nlohmann::json;

constexpr std::string_view default_text =
    "{\r\n"
    "  \"plugins\": [\r\n"
    "    \"grid\",\r\n"
    "    \"overlay\",\r\n"
    "    \"line\",\r\n"
    "    \"shape\",\r\n"
    "    \"frame\",\r\n"
    "    \"layout\",\r\n"
    "    \"table\",\r\n"
    "    \"pen\",\r\n"
    "    \"highlighter\",\r\n"
    "    \"freedraw\",\r\n"
    "    \"eraser\",\r\n"
    "    \"shape-element\",\r\n"
    "    \"line-element\",\r\n"
    "    \"image-element\",\r\n"
    "    \"audio-element\",\r\n"
    "    \"task-card\",\r\n"
    "    \"mindmap-node\",\r\n"
    "    \"video-element\",\r\n"
    "    \"pen-element\",\r\n"
    "    \"text-element\",\r\n"
    "    \"text\",\r\n"
    "    \"svg\",\r\n"
    "    \"pdf\",\r\n"
    "    \"animation\",\r\n"
    "    \"sticker\",\r\n"
    "    \"button\",\r\n"
    "    \"file\",\r\n"
    "    \"link\"\r\n"
    "  ]\r\n"
    "}\r\n";

constexpr std::string_view config_mismatch = "data did not match any variant of untagged enum PluginConfig";

// The two keys whose forms demand that they appear exactly once. The JSON reader keeps the last of
// repeated keys, so a repeat is recorded while parsing and the key's value replaced by null, which no form
// accepts: the object then fails just as a repeated key must make it fail.
bool is_single_key(std::string_view key) { return key == "id" || key == "plugins"; }

// Thrown while parsing a text that nests deeper than the limit, before the deep tree is built.
struct TooDeep {};

struct RepeatedKeyMarker {
  std::vector<std::set<std::string>> keys_seen;
  std::vector<std::set<std::string>> repeated;

  bool operator()(int depth, json::parse_event_t event, json& parsed) {
    const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    if (opens && static_cast<std::size_t>(depth) >= core::json_decode::max_nesting) throw TooDeep{};
    switch (event) {
      case json::parse_event_t::object_start:
        keys_seen.emplace_back();
        repeated.emplace_back();
        break;
      case json::parse_event_t::key: {
        const auto& key = parsed.get_ref<const std::string&>();
        if (is_single_key(key) && !keys_seen.back().insert(key).second) repeated.back().insert(key);
        break;
      }
      case json::parse_event_t::object_end:
        for (const std::string& key : repeated.back()) parsed[key] = nullptr;
        keys_seen.pop_back();
        repeated.pop_back();
        break;
      default:
        break;
    }
    return true;
  }
};

std::optional<PluginEntry> read_entry(const json& value) {
  if (value.is_string()) return PluginEntry{value.get<std::string>()};
  if (auto id = core::json_fields::optional_string(value, "id")) return PluginEntry{std::move(*id)};
  return std::nullopt;
}

std::optional<PluginConfig> read_entry_list(const json& value) {
  if (!value.is_array()) return std::nullopt;
  PluginConfig config;
  config.plugins.reserve(value.size());
  for (const json& element : value) {
    auto entry = read_entry(element);
    if (!entry) return std::nullopt;  // the entry matches no form, so neither does the list
    config.plugins.push_back(std::move(*entry));
  }
  return config;
}

std::optional<PluginConfig> read_config(const json& value) {
  if (auto bare = read_entry_list(value)) return bare;
  if (const json* plugins = core::json_fields::member(value, "plugins")) return read_entry_list(*plugins);
  return std::nullopt;
}

std::expected<json, std::string> parse_text(std::string_view text) {
  try {
    // Strict: only white space may follow the value.
    return json::parse(text.begin(), text.end(), RepeatedKeyMarker{}, /*allow_exceptions=*/true);
  } catch (const json::exception& error) {
    return std::unexpected(std::string(error.what()));
  } catch (const TooDeep&) {
    return std::unexpected(std::string("recursion limit exceeded"));
  }
}

}  // namespace

std::string_view default_plugin_config_text() { return default_text; }

std::expected<PluginConfig, std::string> read_plugin_config(std::string_view text) {
  auto value = parse_text(text);
  if (!value) return std::unexpected("invalid plugins config: " + value.error());
  auto config = read_config(*value);
  if (!config) return std::unexpected("invalid plugins config: " + std::string(config_mismatch));
  return std::move(*config);
}

}  // namespace quillmere::scene
