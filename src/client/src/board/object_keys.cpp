#include "quillmere/client/board/object_keys.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <utf8proc.h>

namespace quillmere::client {
namespace {

template <typename Value>
using ObjectOf = std::conditional_t<std::is_const_v<Value>, const nlohmann::json::object_t, nlohmann::json::object_t>;
template <typename Value>
using ArrayOf = std::conditional_t<std::is_const_v<Value>, const nlohmann::json::array_t, nlohmann::json::array_t>;

bool is_container(const nlohmann::json& value) { return value.is_object() || value.is_array(); }

// The walks meet the values in document order, the order a decoded (or copied) value was allocated in, so
// they read memory forwards. The containers are iterated directly (no key/value proxies) and only
// containers are entered.

// The walk below the nesting that the call stack can take: one open position per container on a stack
// of its own, so that no value, however deep, can exhaust the call stack. Each object is visited before
// its members are entered, so a visit may replace members and the walk only ever descends into what is
// there afterwards.
template <typename Value, typename Visit>
void walk_on_heap(Value& root, Visit& visit) {
  using ObjectAt = decltype(std::declval<ObjectOf<Value>&>().begin());
  using ArrayAt = decltype(std::declval<ArrayOf<Value>&>().begin());
  struct Open {
    bool object = false;
    ObjectAt member{};
    ObjectAt members_end{};
    ArrayAt element{};
    ArrayAt elements_end{};
  };
  std::vector<Open> open;
  const auto enter = [&open, &visit](Value& value) {
    if (value.is_object()) {
      auto& object = value.template get_ref<ObjectOf<Value>&>();
      visit(value, object);
      open.push_back(Open{.object = true, .member = object.begin(), .members_end = object.end()});
    } else if (value.is_array()) {
      auto& array = value.template get_ref<ArrayOf<Value>&>();
      open.push_back(Open{.element = array.begin(), .elements_end = array.end()});
    }
  };
  enter(root);
  while (!open.empty()) {
    Open& top = open.back();
    Value* next = nullptr;
    if (top.object) {
      if (top.member != top.members_end) next = &(top.member++)->second;
    } else if (top.element != top.elements_end) {
      next = &*top.element++;
    }
    if (next == nullptr) {
      open.pop_back();
    } else {
      enter(*next);  // may grow the stack: `top` is not used after this
    }
  }
}

// Board values nest a few levels deep. Up to this depth the walks recurse, which runs about three times
// faster than the stack of positions (the processor overlaps the sibling subtrees' loads); deeper
// containers go to `walk_on_heap`.
constexpr int recursion_depth = 64;

// Where the walks spend their time on a large value: each member is reached through a pointer read from
// the one before, so a walk waits on memory once per node. A decoded (or copied) value lies in memory in
// document order, each array element's subtree between the element's own container and the next one's, so
// the walks ask for the subtree a few elements ahead while they work on the current one, and those loads
// overlap. On any other layout the requests only fetch lines that are not used; they never change a result.
constexpr std::size_t prefetch_elements_ahead = 4;
// A larger subtree prefetches its own arrays as the walk gets there.
constexpr std::size_t prefetch_span_limit = 4096;
constexpr std::size_t cache_line = 64;

const char* container_address(const nlohmann::json& value) {
  if (value.is_object()) return reinterpret_cast<const char*>(&value.get_ref<const nlohmann::json::object_t&>());
  if (value.is_array()) return reinterpret_cast<const char*>(&value.get_ref<const nlohmann::json::array_t&>());
  return nullptr;
}

// Asks for the memory from the container of `value` up to that of `next`, the value allocated after it.
void prefetch_between(const nlohmann::json& value, const nlohmann::json& next) {
  const char* const from = container_address(value);
  const char* const to = container_address(next);
  if (from == nullptr || to <= from) return;
  const auto span = std::min(static_cast<std::size_t>(to - from), prefetch_span_limit);
  for (std::size_t offset = 0; offset < span; offset += cache_line) __builtin_prefetch(from + offset);
}

// Asks for the memory of the subtree of `elements[at]`, bounded by the next element's container.
void prefetch_element(const nlohmann::json::array_t& elements, std::size_t at) {
  if (at + 1 < elements.size()) prefetch_between(elements[at], elements[at + 1]);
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

// An open-addressing table of texts that the caller keeps alive, each with a value: the walks ask it once
// per object-key member, where a tree of strings would compare a dozen of them. Linear probing over a power
// of two; the stored hash settles nearly every mismatch without touching the text.
template <typename Value>
class TextTable {
 public:
  explicit TextTable(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    slots_.resize(capacity);
  }

  static std::size_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }

  // The value of `text`, or null.
  const Value* find(std::string_view text, std::size_t hash) const {
    for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
      const Slot& slot = slots_[at];
      if (!slot.used) return nullptr;
      if (slot.hash == hash && slot.text == text) return &slot.value;
    }
  }

  // Stores `text`, which must not be in the table yet.
  void insert(std::string_view text, std::size_t hash, Value value) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    place(Slot{hash, text, std::move(value), true});
    ++used_;
  }

 private:
  struct Slot {
    std::size_t hash = 0;
    std::string_view text;
    Value value{};
    bool used = false;
  };

  std::size_t mask() const { return slots_.size() - 1; }

  void place(Slot slot) {
    std::size_t at = slot.hash & mask();
    while (slots_[at].used) at = (at + 1) & mask();
    slots_[at] = std::move(slot);
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (Slot& slot : old) {
      if (slot.used) place(std::move(slot));
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

}  // namespace

namespace {

// Stores the URL members of the objects of one value.
class UrlWriter {
 public:
  explicit UrlWriter(const std::map<std::string, std::string>& urls) : index_(urls.size()) {
    for (const auto& [key, url] : urls) index_.insert(key, TextTable<const std::string*>::hash_of(key), &url);
  }

  // Recurses like `walk`, reading each member once: its URL is stored, then its contents are entered.
  // That is the same as scanning the whole object first: a URL name equals the member's name up to its
  // first "object_key", where "url" follows instead, so it sorts after that member ('u' > 'o'); the URL
  // is in place before the loop reaches the member it replaces, which is then no container to enter.
  void write(nlohmann::json& value, int depth = 0) {
    if (value.is_object()) {
      auto& object = value.get_ref<nlohmann::json::object_t&>();
      for (auto& [name, member] : object) {
        if (member.is_string()) {
          store(object, name, member.get_ref<const std::string&>());
        } else {
          descend(member, depth);
        }
      }
    } else if (value.is_array()) {
      auto& elements = value.get_ref<nlohmann::json::array_t&>();
      for (std::size_t at = 0; at < elements.size(); ++at) {
        prefetch_element(elements, at + prefetch_elements_ahead);
        descend(elements[at], depth);
      }
    }
  }

  // The URLs of one object, as `walk_on_heap` visits it.
  void operator()(nlohmann::json& /*value*/, nlohmann::json::object_t& object) {
    for (auto& [name, member] : object) {
      if (member.is_string()) store(object, name, member.get_ref<const std::string&>());
    }
  }

  // The URLs of one listed site. Replacing a container member would free whatever objects lie inside it,
  // later sites among them, so where a URL would replace one this stops before changing that member and
  // answers false.
  bool write_site(nlohmann::json::object_t& object) {
    for (auto& [name, member] : object) {
      if (member.is_string() && !store(object, name, member.get_ref<const std::string&>(), false)) return false;
    }
    return true;
  }

 private:
  void descend(nlohmann::json& member, int depth) {
    if (!is_container(member)) return;
    if (depth < recursion_depth) {
      write(member, depth + 1);
    } else {
      walk_on_heap(member, *this);
    }
  }

  // A URL name never holds "object_key" (its letters share none with "url"), so members stored here are
  // skipped when the loop reaches them, and std::map keeps the loop's position valid across insertions.
  // Without `replace_containers`, a container in the URL's place is left as it is and the answer is false.
  bool store(nlohmann::json::object_t& object, const std::string& name, const std::string& key,
             bool replace_containers = true) {
    if (name.find("object_key") == std::string::npos) return true;
    const std::string* const* url = index_.find(key, TextTable<const std::string*>::hash_of(key));
    if (url == nullptr) return true;
    url_member_name(name, url_name_);
    const auto slot = object.lower_bound(url_name_);
    if (slot == object.end() || slot->first != url_name_) {
      object.emplace_hint(slot, url_name_, **url);
    } else if (slot->second.is_string()) {
      slot->second.get_ref<std::string&>() = **url;  // reuses the stored string's buffer
    } else if (!replace_containers && is_container(slot->second)) {
      return false;
    } else {
      slot->second = **url;
    }
    return true;
  }

  TextTable<const std::string*> index_;
  std::string url_name_;
};

// The object keys of one value: every non-empty string of a member with a key name, each text once.
class KeyCollector {
 public:
  // With `sites`, each object holding a string member whose name contains "object_key" is listed too, in
  // document order: those are the objects the URL writer changes.
  explicit KeyCollector(std::set<std::string>& keys, std::vector<const nlohmann::json*>* sites = nullptr)
      : keys_(keys), sites_(sites) {}

  // Recurses like `walk`, but reads each member once: its name and value for a key, then its contents.
  // Collecting changes nothing, so no member needs to be seen before its siblings' contents.
  void collect(const nlohmann::json& value, int depth = 0) {
    if (value.is_object()) {
      for (const auto& [name, member] : value.get_ref<const nlohmann::json::object_t&>()) {
        if (member.is_string()) {
          take(value, name, member.get_ref<const std::string&>());
        } else {
          descend(member, depth);
        }
      }
    } else if (value.is_array()) {
      const auto& elements = value.get_ref<const nlohmann::json::array_t&>();
      for (std::size_t at = 0; at < elements.size(); ++at) {
        prefetch_element(elements, at + prefetch_elements_ahead);
        descend(elements[at], depth);
      }
    }
  }

  // The same for one object, as `walk_on_heap` visits it.
  void operator()(const nlohmann::json& value, const nlohmann::json::object_t& object) {
    for (const auto& [name, member] : object) {
      if (member.is_string()) take(value, name, member.get_ref<const std::string&>());
    }
  }

 private:
  void descend(const nlohmann::json& member, int depth) {
    if (!is_container(member)) return;
    if (depth < recursion_depth) {
      collect(member, depth + 1);
    } else {
      walk_on_heap(member, *this);
    }
  }

  void take(const nlohmann::json& object, const std::string& name, const std::string& text) {
    // The name sits in the member's node; the text is a separate block, so it is read only for a key name.
    if (!names_object_key(name)) return;
    // Every "object_key" name also names a key, so the sites are found among the key members; an object's
    // members are read one after another, so a repeat is the last site listed.
    if (sites_ != nullptr && (sites_->empty() || sites_->back() != &object) &&
        name.find("object_key") != std::string::npos) {
      sites_->push_back(&object);
    }
    if (text.empty()) return;
    const std::size_t hash = TextTable<bool>::hash_of(text);
    if (seen_.find(text, hash) != nullptr) return;
    const auto stored = keys_.insert(text).first;
    seen_.insert(*stored, hash, true);
  }

  std::set<std::string>& keys_;
  std::vector<const nlohmann::json*>* sites_;
  // Views of the set's own strings: its nodes never move, and a text seen once skips the tree from then on.
  TextTable<bool> seen_{1024};
};

}  // namespace

void collect_object_keys(const nlohmann::json& value, std::set<std::string>& keys) {
  KeyCollector collector(keys);
  collector.collect(value);
}

void resolve_object_urls(nlohmann::json& value, const std::map<std::string, std::string>& urls) {
  if (urls.empty()) return;
  UrlWriter writer(urls);
  writer.write(value);
}

// The header's `Index` is an interface, so that the writer it holds stays file-local: a member of a
// file-local type in a class with outside linkage draws gcc's subobject-linkage warning in a unity batch.
struct ObjectUrlWriter::Index {
  virtual ~Index() = default;
  virtual void write(nlohmann::json& value) = 0;
};

namespace {

struct UrlWriterIndex final : ObjectUrlWriter::Index {
  explicit UrlWriterIndex(const std::map<std::string, std::string>& urls) : writer(urls) {}
  void write(nlohmann::json& value) override { writer.write(value); }
  UrlWriter writer;
};

}  // namespace

ObjectUrlWriter::ObjectUrlWriter(const std::map<std::string, std::string>& urls)
    : index_(urls.empty() ? nullptr : std::make_unique<UrlWriterIndex>(urls)) {}
ObjectUrlWriter::ObjectUrlWriter(ObjectUrlWriter&&) noexcept = default;
ObjectUrlWriter& ObjectUrlWriter::operator=(ObjectUrlWriter&&) noexcept = default;
ObjectUrlWriter::~ObjectUrlWriter() = default;

void ObjectUrlWriter::write(nlohmann::json& value) {
  if (index_ != nullptr) index_->write(value);
}

ObjectKeySites collect_object_key_sites(nlohmann::json& value, std::set<std::string>& keys) {
  ObjectKeySites sites;
  sites.root_ = &value;
  KeyCollector collector(keys, &sites.objects_);
  collector.collect(value);
  return sites;
}

void resolve_object_urls(const ObjectKeySites& sites, const std::map<std::string, std::string>& urls) {
  if (urls.empty() || sites.root_ == nullptr) return;
  UrlWriter writer(urls);
  const std::vector<const nlohmann::json*>& objects = sites.objects_;
  for (std::size_t at = 0; at < objects.size(); ++at) {
    // The sites are listed in document order, so each one's members lie up to the next site.
    if (at + prefetch_elements_ahead + 1 < objects.size()) {
      prefetch_between(*objects[at + prefetch_elements_ahead], *objects[at + prefetch_elements_ahead + 1]);
    }
    const nlohmann::json* const site = objects[at];
    // The sites were listed from the caller's mutable value, so writing through them is sound.
    auto& object = const_cast<nlohmann::json*>(site)->get_ref<nlohmann::json::object_t&>();
    // The whole walk never enters what it replaces. Writing is idempotent (every URL member gets the
    // value it would get anyway), so the objects written so far, this one in part, may be written again.
    if (!writer.write_site(object)) {
      writer.write(*sites.root_);
      return;
    }
  }
}

}  // namespace quillmere::client
