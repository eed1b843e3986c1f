#include "quillmere/client/board/object_keys.hpp"

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <utf8proc.h>

namespace quillmere::client {
namespace {

// Board JSON from outside is depth-limited when decoded; the walks still go by an explicit stack so that
// no value can exhaust the call stack.
template <typename Value, typename Visit>
void walk(Value& root, Visit visit) {
  std::vector<Value*> pending;
  pending.reserve(256);
  pending.push_back(&root);
  while (!pending.empty()) {
    Value* value = pending.back();
    pending.pop_back();
    if (value->is_object()) visit(*value);
    if (value->is_object() || value->is_array()) {
      for (auto& member : *value) pending.push_back(&member);
    }
  }
}

// Streams the name's code points, lower-cased (full Unicode, so the Kelvin sign counts as "k") and without
// "_", through a matcher of "objectkey". The pattern has no border, so a mismatch restarts it at the
// current character. No allocation: this runs for every string member of a board.
bool names_object_key(std::string_view name) {
  constexpr std::string_view pattern = "objectkey";
  std::size_t matched = 0;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(name.data());
  const auto length = static_cast<utf8proc_ssize_t>(name.size());
  for (utf8proc_ssize_t offset = 0; offset < length;) {
    utf8proc_int32_t code_point = static_cast<unsigned char>(name[static_cast<std::size_t>(offset)]);
    if (code_point < 0x80) {
      ++offset;
      if (code_point >= 'A' && code_point <= 'Z') code_point += 'a' - 'A';
    } else {
      const auto read = utf8proc_iterate(bytes + offset, length - offset, &code_point);
      if (read <= 0) return false;
      offset += read;
      code_point = utf8proc_tolower(code_point);
    }
    if (code_point == '_') continue;
    if (code_point != static_cast<unsigned char>(pattern[matched])) matched = 0;
    if (code_point == static_cast<unsigned char>(pattern[matched]) && ++matched == pattern.size()) return true;
  }
  return false;
}

std::string url_member_name(std::string name) {
  for (auto at = name.find("object_key"); at != std::string::npos; at = name.find("object_key", at + 3)) {
    name.replace(at, 10, "url");
  }
  return name;
}

}  // namespace

void collect_object_keys(const nlohmann::json& value, std::set<std::string>& keys) {
  walk(value, [&keys](const nlohmann::json& object) {
    for (const auto& [name, member] : object.items()) {
      if (!member.is_string()) continue;
      const auto& text = member.get_ref<const std::string&>();
      if (!text.empty() && names_object_key(name)) keys.insert(text);
    }
  });
}

void resolve_object_urls(nlohmann::json& value, const std::map<std::string, std::string>& urls) {
  if (urls.empty()) return;
  walk(value, [&urls](nlohmann::json& object) {
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& [name, member] : object.items()) {
      if (!member.is_string() || name.find("object_key") == std::string::npos) continue;
      const auto url = urls.find(member.get_ref<const std::string&>());
      if (url != urls.end()) found.emplace_back(url_member_name(name), url->second);
    }
    for (auto& [name, url] : found) object[name] = std::move(url);
  });
}

}  // namespace quillmere::client
