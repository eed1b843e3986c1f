#include "quillmere/client/board/object_keys.hpp"

#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>
#include <utf8proc.h>

namespace quillmere::client {
namespace {

// Board JSON from outside is depth-limited when decoded; the walks still go by an explicit stack so that
// no value can exhaust the call stack. The containers are iterated directly (no key/value proxies) and
// only containers go on the stack. Each object is visited before its members are stacked, so a visit may
// replace members and the walk only ever descends into what is there afterwards.
template <typename Value, typename Visit>
void walk(Value& root, Visit visit) {
  using Object = std::conditional_t<std::is_const_v<Value>, const nlohmann::json::object_t, nlohmann::json::object_t>;
  using Array = std::conditional_t<std::is_const_v<Value>, const nlohmann::json::array_t, nlohmann::json::array_t>;
  std::vector<Value*> pending;
  pending.reserve(256);
  const auto push = [&pending](Value& member) {
    if (member.is_object() || member.is_array()) pending.push_back(&member);
  };
  push(root);
  while (!pending.empty()) {
    Value* value = pending.back();
    pending.pop_back();
    if (value->is_object()) {
      auto& object = value->template get_ref<Object&>();
      visit(object);
      for (auto& member : object) push(member.second);
    } else {
      for (auto& member : value->template get_ref<Array&>()) push(member);
    }
  }
}

// Streams the name's code points, lower-cased (full Unicode, so the Kelvin sign counts as "k") and without
// "_", through a matcher of "objectkey". The pattern has no border, so a mismatch restarts it at the
// current character. No allocation: this runs for every string member of a board.
bool names_object_key(std::string_view name) {
  constexpr std::string_view pattern = "objectkey";
  // Every code point takes at least one byte and lower-cases to one code point, so a shorter name
  // cannot hold the pattern.
  if (name.size() < pattern.size()) return false;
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

// The name with every "object_key" replaced by "url", written into `out` (kept across calls so that its
// buffer is reused).
void url_member_name(std::string_view name, std::string& out) {
  constexpr std::string_view from = "object_key";
  out.clear();
  std::size_t done = 0;
  for (auto at = name.find(from); at != std::string_view::npos; at = name.find(from, done)) {
    out.append(name.substr(done, at - done));
    out.append("url");
    done = at + from.size();
  }
  out.append(name.substr(done));
}

}  // namespace

void collect_object_keys(const nlohmann::json& value, std::set<std::string>& keys) {
  walk(value, [&keys](const nlohmann::json::object_t& object) {
    for (const auto& [name, member] : object) {
      if (!member.is_string()) continue;
      const auto& text = member.get_ref<const std::string&>();
      if (!text.empty() && names_object_key(name)) keys.insert(text);
    }
  });
}

void resolve_object_urls(nlohmann::json& value, const std::map<std::string, std::string>& urls) {
  if (urls.empty()) return;
  std::string url_name;
  walk(value, [&urls, &url_name](nlohmann::json::object_t& object) {
    // A URL name never holds "object_key" (its letters share none with "url"), so members stored here are
    // skipped if the loop reaches them, and std::map keeps the loop's position valid across insertions.
    for (auto& [name, member] : object) {
      if (!member.is_string() || name.find("object_key") == std::string::npos) continue;
      const auto url = urls.find(member.get_ref<const std::string&>());
      if (url == urls.end()) continue;
      url_member_name(name, url_name);
      const auto slot = object.find(std::string_view(url_name));
      if (slot == object.end()) {
        object.emplace(url_name, url->second);
      } else if (slot->second.is_string()) {
        slot->second.get_ref<std::string&>() = url->second;  // reuses the stored string's buffer
      } else {
        slot->second = url->second;
      }
    }
  });
}

}  // namespace quillmere::client
