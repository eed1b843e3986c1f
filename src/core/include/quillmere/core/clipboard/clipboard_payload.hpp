#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_text.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {

struct WorldContext;

// A copied selection as it travels through the system clipboard. Identifiers, and the entity references
// inside the component JSON, are the copied entities' 64-bit values in the copying world; a paste maps them
// to new entities.
struct ClipboardPayload {
  static constexpr std::uint32_t current_schema_version = 1;

  std::uint32_t schema_version = current_schema_version;
  // Per copied element its component JSON objects, in the order of `source_entities`.
  std::vector<std::vector<nlohmann::json>> components;
  std::vector<std::uint64_t> source_entities;
  // The copied elements that were selected.
  std::vector<std::uint64_t> selected_sources;
  // Per copied element the element it follows when that one is copied too.
  std::vector<std::optional<std::uint64_t>> follower_leader_sources;
  // Reference point of the copy in board coordinates.
  Vec2 center;
  // Each list names the copied elements that form one group.
  std::vector<std::vector<std::uint64_t>> groups;

  friend bool operator==(const ClipboardPayload&, const ClipboardPayload&) = default;
};

// One JSON text with the members in a fixed order: "schema_version", "components", "source_entities",
// "selected_sources", "follower_leader_sources", "center", "groups".
std::string encode_clipboard_payload(const ClipboardPayload& payload);

// Writes the text of `encode_clipboard_payload` piece by piece, so that a copy can write each element's
// component list as soon as it has it and keep none of them: one `add_components` per element, in the order
// of "source_entities", then `finish` with the other members.
class ClipboardTextWriter {
 public:
  explicit ClipboardTextWriter(std::uint32_t schema_version = ClipboardPayload::current_schema_version);
  ClipboardTextWriter(const ClipboardTextWriter&) = delete;
  ClipboardTextWriter& operator=(const ClipboardTextWriter&) = delete;
  ~ClipboardTextWriter();

  void add_components(std::span<const nlohmann::json> components);

  // One element's list written component by component, so that no component needs to exist as a value:
  // `begin_list`, then per component either `add_component` with its value or `component_text` and the
  // factory's text followed by `drop_component` when the factory wrote none, then `end_list`, which takes
  // back a list that stayed empty and says whether the list was kept.
  void begin_list();
  void add_component(const nlohmann::json& component);
  ComponentTextOut& component_text();
  void drop_component();
  bool end_list();
  // Room for this many bytes of text in all, so that a long text is not copied over as it grows.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }
  // The number of component lists written so far.
  std::size_t component_lists() const { return lists_; }
  // The whole text; the members of `rest` other than "components" close it ("schema_version" and
  // "components" are the writer's own). The writer takes nothing more after it.
  std::string finish(const ClipboardPayload& rest);

 private:
  struct Dumper;

  void component_separator();

  std::string out_;
  std::unique_ptr<Dumper> dumper_;  // one JSON serializer for every component
  std::unique_ptr<ComponentTextOut> text_out_;
  std::size_t lists_ = 0;
  std::size_t list_start_ = 0;       // where the open list's separator begins
  std::size_t component_start_ = 0;  // where the last component begun (its separator included) begins
  std::size_t list_components_ = 0;
};

// Reads a payload: an object whose members may come in any order (others are skipped, a repeated one fails),
// or an array of the seven member values in the order above. "selected_sources" and
// "follower_leader_sources" may be absent. The error is the reader's message, ending with " at line L
// column C" where reading stopped. Any schema version is accepted here.
std::expected<ClipboardPayload, std::string> decode_clipboard_payload(std::string_view text);

// The paste's reading: "invalid clipboard json: " followed by the reader's message, or "unsupported
// clipboard schema version: " followed by the version when it is not 1.
std::expected<ClipboardPayload, std::string> read_pasted_clipboard(std::string_view text);

// The reference point of a copy: the mean, over the copied entities that have a Transform and no Parent,
// of their position plus their BoundingBox centre (when they have one); (0, 0) when none qualifies.
Vec2 clipboard_center(const WorldContext& world, std::span<const Entity> entities);

}  // namespace quillmere::core
