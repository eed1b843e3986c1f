#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quillmere::client {

// Adds every non-empty string whose member name, without "_" and lower-cased (full Unicode), contains
// "objectkey" (object_key, posterObjectKey, OBJECT_KEY, ...), anywhere in the value.
void collect_object_keys(const nlohmann::json& value, std::set<std::string>& keys);

// Next to every string member whose name contains "object_key" and whose value the map knows, stores the
// URL under the name with "object_key" replaced by "url" (object_key -> url, poster_object_key ->
// poster_url), anywhere in the value. Camel-case names get no URL.
void resolve_object_urls(nlohmann::json& value, const std::map<std::string, std::string>& urls);

// `resolve_object_urls` for many values with one map, whose index is then built once. The map must outlive
// the writer.
class ObjectUrlWriter {
 public:
  explicit ObjectUrlWriter(const std::map<std::string, std::string>& urls);
  ObjectUrlWriter(ObjectUrlWriter&&) noexcept;
  ObjectUrlWriter& operator=(ObjectUrlWriter&&) noexcept;
  ~ObjectUrlWriter();
  void write(nlohmann::json& value);

  // What holds the built index; only the source file knows its form.
  struct Index;

 private:
  std::unique_ptr<Index> index_;
};

// The objects of one value that `resolve_object_urls` would change, found while its keys are collected,
// so that the URLs are written without walking the whole value a second time. Valid while the value is
// neither changed nor moved.
class ObjectKeySites {
 public:
  std::size_t size() const { return objects_.size(); }

 private:
  friend ObjectKeySites collect_object_key_sites(nlohmann::json& value, std::set<std::string>& keys);
  friend void resolve_object_urls(const ObjectKeySites& sites, const std::map<std::string, std::string>& urls);
  nlohmann::json* root_ = nullptr;
  std::vector<const nlohmann::json*> objects_;
};

// `collect_object_keys`, listing the sites too.
ObjectKeySites collect_object_key_sites(nlohmann::json& value, std::set<std::string>& keys);
// `resolve_object_urls` on the value the sites were collected from, visiting only those objects.
void resolve_object_urls(const ObjectKeySites& sites, const std::map<std::string, std::string>& urls);

}  // namespace quillmere::client
