#include "quillmere/scene/snapshot_text.hpp"

#include <cstring>
#include <utility>

#include <nlohmann/json.hpp>
#include <fmt/format.h>
#include <simdjson.h>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/commands/entity_ref_remap.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/scene/grid_entity.hpp"
#include "quillmere/utils/log.hpp"
#include "snapshot_load_rules.hpp"

namespace quillmere::scene {
namespace {

namespace ondemand = simdjson::ondemand;

using core::json_decode::max_nesting;

// The depth of the containers a component sits in: the snapshot object, "entities", the entity and its
// "components"; the component itself, when it is a container, is one deeper.
constexpr std::size_t component_depth = 5;

// A spawn read from the text, before the ranks put it in its place: its entity (or the reader's message for
// its id) and its kept components, positions [first, first + count) of its rank's component list.
struct RankedSpawn {
  std::expected<core::Entity, std::string> entity;
  std::size_t first;
  std::size_t count;
};

// The snapshot's spawns of one entity rank (0, 1, 2): listing the ranks one after the other is the
// ordering's stable sort.
struct Rank {
  std::vector<RankedSpawn> spawns;
  std::vector<SnapshotComponentText> components;
};

// Reads a snapshot text: the snapshot object and its "entities" list are walked here, and each entity (and
// every other member's value) is handed to simdjson's on-demand parser as a document of its own, so that
// the parser's index and string buffer are the size of an entity, not of the board. Every value is walked,
// so that the text is checked whole (the parser checks what it is asked for), but only each component's
// place in the text is kept. Any false return hands the text to the tree of the whole text.
class TextReader {
 public:
  // `text`: the snapshot's text with the parser's padding after it.
  TextReader(std::string_view text, const core::ComponentRegistry& registry, SnapshotText& out)
      : at_(text.data()),
        end_(text.data() + text.size()),
        padded_end_(end_ + simdjson::SIMDJSON_PADDING),
        out_(out),
        load_answers_(registry) {}

  bool read() {
    skip_space();
    if (!next_is('{')) return false;
    ++at_;
    skip_space();
    bool has_entities = false;
    if (next_is('}')) {
      ++at_;
    } else {
      for (;;) {
        std::string_view key;
        if (!read_plain_key(key)) return false;
        if (key != "entities") {
          if (!check_value_document(2)) return false;
        } else {
          // The later of two lists counts, which the tree settles.
          if (has_entities) return false;
          has_entities = true;
          if (!(next_is('[') ? read_entities() : check_value_document(2))) return false;
        }
        skip_space();
        if (next_is('}')) {
          ++at_;
          break;
        }
        if (!next_is(',')) return false;
        ++at_;
        skip_space();
      }
    }
    skip_space();
    if (at_ != end_) return false;
    finish();
    return true;
  }

  // The first refused id in load order, when there is one.
  std::optional<std::string> entity_error() const { return entity_error_; }

 private:
  bool next_is(char byte) const { return at_ < end_ && *at_ == byte; }
  void skip_space() {
    while (at_ < end_ && is_space(*at_)) ++at_;
  }

  // A key of the snapshot object, then its ':'. Keys with escapes or bytes past ASCII are left to the tree,
  // which reads them as it reads every other text.
  bool read_plain_key(std::string_view& key) {
    if (!next_is('"')) return false;
    const char* start = ++at_;
    while (at_ < end_ && *at_ != '"') {
      const auto byte = static_cast<unsigned char>(*at_);
      if (byte == '\\' || byte < 0x20 || byte >= 0x80) return false;
      ++at_;
    }
    if (at_ == end_) return false;
    key = std::string_view(start, static_cast<std::size_t>(at_ - start));
    ++at_;
    skip_space();
    if (!next_is(':')) return false;
    ++at_;
    skip_space();
    return true;
  }

  // Where the value at the cursor ends, found by its brackets and quotes alone: the parser then checks it.
  bool value_end(const char*& end) const {
    const char* at = at_;
    if (at == end_) return false;
    if (*at != '{' && *at != '[' && *at != '"') {
      while (at < end_ && *at != ',' && *at != '}' && *at != ']' && !is_space(*at)) ++at;
      end = at;
      return at != at_;
    }
    std::size_t open = 0;
    bool in_string = false;
    for (; at < end_; ++at) {
      const char byte = *at;
      if (in_string) {
        if (byte == '\\') {
          ++at;
        } else if (byte == '"') {
          in_string = false;
          if (open == 0) break;
        }
      } else if (byte == '"') {
        in_string = true;
      } else if (byte == '{' || byte == '[') {
        ++open;
      } else if (byte == '}' || byte == ']') {
        if (--open == 0) break;
      }
    }
    if (at >= end_) return false;
    end = at + 1;
    return true;
  }

  // The value at the cursor as a document of its own, iterated into `document_`; the cursor moves past it.
  bool next_document(ondemand::document& document) {
    const char* end = nullptr;
    if (!value_end(end)) return false;
    const simdjson::padded_string_view value(at_, static_cast<std::size_t>(end - at_),
                                             static_cast<std::size_t>(padded_end_ - at_));
    at_ = end;
    if (parser_.iterate(value).get(document)) return false;
    document_ = &document;
    return true;
  }

  // Nothing but the value was in its document: past its end the parser has no location to give.
  bool document_done() {
    const char* after = nullptr;
    return document_->current_location().get(after) != simdjson::SUCCESS;
  }

  // A member's value of the snapshot object (or an entity that is no object), checked as a whole; `depth`
  // is the one it has when it is a container.
  bool check_value_document(std::size_t depth) {
    ondemand::document document;
    if (!next_document(document) || !check_document(document, depth)) return false;
    return document_done();
  }

  bool check_document(ondemand::document& document, std::size_t depth) { return check_any(document, depth); }

  // A value or a whole document, checked; `depth` is the one it has when it is a container.
  template <typename Value>
  bool check_any(Value& value, std::size_t depth) {
    ondemand::json_type type;
    if (value.type().get(type)) return false;
    switch (type) {
      case ondemand::json_type::array: {
        if (depth > max_nesting) return false;
        ondemand::array array;
        return !value.get_array().get(array) && check_elements(array, depth);
      }
      case ondemand::json_type::object: {
        if (depth > max_nesting) return false;
        ondemand::object object;
        return !value.get_object().get(object) && check_members(object, depth);
      }
      case ondemand::json_type::number: {
        // Integers past 64 bits are doubles to the tree: the number check leaves them to it.
        ondemand::number number;
        return !value.get_number().get(number);
      }
      case ondemand::json_type::string: {
        std::string_view text;
        return !value.get_string().get(text);
      }
      case ondemand::json_type::boolean: {
        bool flag;
        return !value.get_bool().get(flag);
      }
      case ondemand::json_type::null: {
        bool null = false;
        return !value.is_null().get(null) && null;
      }
    }
    return false;
  }

  bool check_elements(ondemand::array& array, std::size_t depth) {
    for (auto element : array) {
      ondemand::value item;
      if (element.get(item) || !check(item, depth + 1)) return false;
    }
    return true;
  }

  bool check_members(ondemand::object& object, std::size_t depth) {
    for (auto member : object) {
      ondemand::field field;
      std::string_view key;
      if (std::move(member).get(field) || field.unescaped_key().get(key) || !check(field.value(), depth + 1)) return false;
    }
    return true;
  }

  // The value as a whole, checked; `depth` is the one it has when it is a container.
  bool check(ondemand::value value, std::size_t depth) { return check_any(value, depth); }

  // The "entities" list at the cursor, entity by entity.
  bool read_entities() {
    ++at_;
    skip_space();
    if (next_is(']')) {
      ++at_;
      return true;
    }
    for (;;) {
      if (!(next_is('{') ? read_entity() : check_value_document(3))) return false;
      skip_space();
      if (next_is(']')) {
        ++at_;
        return true;
      }
      if (!next_is(',')) return false;
      ++at_;
      skip_space();
    }
  }

  // One element of "entities". An entity that names its "id" or its "components" twice is left to the
  // tree, where the later one counts.
  // Anything but an object has no component list, so it spawns nothing: the list checks it as a value.
  bool read_entity() {
    ondemand::document document;
    if (!next_document(document)) return false;
    ondemand::object entity;
    if (document.get_object().get(entity)) return false;
    ondemand::json_type type;
    nlohmann::json id;
    bool has_id = false;
    bool has_components = false;
    bool components_listed = false;
    components_.clear();
    for (auto member : entity) {
      ondemand::field field;
      std::string_view key;
      if (std::move(member).get(field) || field.unescaped_key().get(key)) return false;
      ondemand::value item = field.value();
      if (key == "id") {
        if (has_id || !read_id(item, id)) return false;
        has_id = true;
      } else if (key == "components") {
        if (has_components) return false;
        has_components = true;
        if (item.type().get(type)) return false;
        components_listed = type == ondemand::json_type::array;
        if (!(components_listed ? read_components(item) : check(item, 4))) return false;
      } else if (!check(item, 4)) {
        return false;
      }
    }
    if (!document_done()) return false;
    // As in the tree: entities without a component list or a numeric id spawn nothing.
    if (!components_listed || !id.is_number()) return true;
    types_.clear();
    answers_.clear();
    for (const SnapshotComponentText& component : components_) {
      types_.push_back(component.type);
      answers_.push_back(&load_answers_.of(component.type));
    }
    counter_.add(types_);
    if (load_rules::carries_background(answers_)) out_.facts.spawns_grid = true;
    Rank& rank = ranks_[load_rules::entity_rank_of(answers_)];
    load_rules::kept_in_load_order(types_, answers_, kept_);
    rank.spawns.push_back({load_rules::spawn_entity(id), rank.components.size(), kept_.size()});
    for (const std::size_t position : kept_) rank.components.push_back(components_[position]);
    return true;
  }

  // The id as the tree holds it; one that is no number stays null, so its entity spawns nothing.
  bool read_id(ondemand::value value, nlohmann::json& id) {
    ondemand::json_type type;
    if (value.type().get(type)) return false;
    if (type != ondemand::json_type::number) return check(value, 4);
    ondemand::number number;
    if (value.get_number().get(number)) return false;
    switch (number.get_number_type()) {
      case ondemand::number_type::signed_integer: id = number.get_int64(); break;
      case ondemand::number_type::unsigned_integer: id = number.get_uint64(); break;
      default: id = number.get_double(); break;
    }
    return true;
  }

  bool read_components(ondemand::value value) {
    ondemand::array components;
    if (value.get_array().get(components)) return false;
    for (auto element : components) {
      ondemand::value component;
      if (element.get(component)) return false;
      const char* start = nullptr;
      if (document_->current_location().get(start)) return false;
      std::string_view type;
      if (!read_component(component, type)) return false;
      const char* end = nullptr;
      if (document_->current_location().get(end)) return false;
      while (end > start && is_space(end[-1])) --end;
      components_.push_back({type, std::string_view(start, static_cast<std::size_t>(end - start))});
    }
    return true;
  }

  static bool is_space(char byte) { return byte == ' ' || byte == '\n' || byte == '\r' || byte == '\t'; }

  // One component, checked, with its "type": the later of two "type" keys counts, as in the tree, and a
  // type that is no text reads as none.
  bool read_component(ondemand::value value, std::string_view& type) {
    ondemand::json_type kind;
    if (value.type().get(kind)) return false;
    if (kind != ondemand::json_type::object) return check(value, component_depth);
    if (component_depth > max_nesting) return false;
    ondemand::object component;
    if (value.get_object().get(component)) return false;
    for (auto member : component) {
      ondemand::field field;
      std::string_view key;
      if (std::move(member).get(field) || field.unescaped_key().get(key)) return false;
      ondemand::value item = field.value();
      if (key != "type") {
        if (!check(item, component_depth + 1)) return false;
        continue;
      }
      type = {};
      if (item.type().get(kind)) return false;
      if (kind != ondemand::json_type::string) {
        if (!check(item, component_depth + 1)) return false;
        continue;
      }
      const std::string_view written = item.raw_json_token();
      std::string_view unescaped;
      if (item.get_string().get(unescaped)) return false;
      // Without escapes the type is the text between the quotes, which stays; the parser's copy does not.
      if (written.substr(1, unescaped.size()) == unescaped && written.size() > unescaped.size() + 1 &&
          written[unescaped.size() + 1] == '"') {
        type = written.substr(1, unescaped.size());
      } else {
        type = out_.unescaped_types.emplace_back(unescaped);
      }
    }
    return true;
  }

  // The ranks one after the other, as the snapshot's spawns and component list.
  void finish() {
    out_.facts.component_types = counter_.take();
    std::size_t spawns = 0;
    std::size_t components = 0;
    for (const Rank& rank : ranks_) {
      spawns += rank.spawns.size();
      components += rank.components.size();
    }
    out_.spawns.reserve(spawns);
    out_.components.reserve(components);
    for (Rank& rank : ranks_) {
      const std::size_t offset = out_.components.size();
      for (const RankedSpawn& spawn : rank.spawns) {
        if (!spawn.entity && !entity_error_) entity_error_ = "snapshot → commands: " + spawn.entity.error();
        out_.spawns.push_back({spawn.entity.value_or(core::Entity{}), offset + spawn.first, spawn.count});
      }
      out_.components.insert(out_.components.end(), rank.components.begin(), rank.components.end());
      rank = {};
    }
  }

  const char* at_;
  const char* end_;
  const char* padded_end_;
  SnapshotText& out_;
  load_rules::LoadAnswers load_answers_;
  // One parser for every document: its buffers grow to the largest entity.
  ondemand::parser parser_;
  ondemand::document* document_ = nullptr;
  Rank ranks_[3];
  load_rules::TypeCounter counter_;
  // Buffers reused entity by entity.
  std::vector<SnapshotComponentText> components_;
  std::vector<std::string_view> types_;
  std::vector<const load_rules::TypeAnswer*> answers_;  // parallel to types_
  std::vector<std::size_t> kept_;
  std::optional<std::string> entity_error_;
};

// The snapshot's spawns read from its text (`text`, with the parser's padding after it) into `out`; false
// hands the text to the tree of the whole text. `entity_error`: the first refused id in load order.
bool read_snapshot_spawns(std::string_view text, const core::ComponentRegistry& registry, SnapshotText& out,
                          std::optional<std::string>& entity_error) {
  TextReader reader(text, registry, out);
  if (!reader.read()) return false;
  entity_error = reader.entity_error();
  return true;
}

std::expected<std::vector<core::WorldCommand>, SnapshotTextError> commands_of_tree(
    std::string_view text, const core::ComponentRegistry& registry, SnapshotFacts& facts) {
  auto parsed = core::json_decode::parse_nested_json(text);
  if (!parsed) return std::unexpected(SnapshotTextError{true, std::move(parsed.error())});
  auto commands = snapshot_to_commands(std::move(*parsed), registry, facts);
  if (!commands) return std::unexpected(SnapshotTextError{false, std::move(commands.error())});
  return std::move(*commands);
}

// The snapshot through the tree of its whole text: what the direct reader leaves to it.
std::expected<SnapshotText, SnapshotTextError> snapshot_of_tree(std::string_view text,
                                                                const core::ComponentRegistry& registry) {
  SnapshotText snapshot;
  auto commands = commands_of_tree(text, registry, snapshot.facts);
  if (!commands) return std::unexpected(std::move(commands.error()));
  snapshot.tree_commands = std::move(*commands);
  return snapshot;
}

// A component's tree from its text, with the general parser's verdict on what the direct one refuses.
std::expected<nlohmann::json, std::string> component_tree(const SnapshotComponentText& component) {
  core::json_decode::JsonTextCursor cursor(component.text);
  nlohmann::json tree;
  if (cursor.read_value(tree) && cursor.finished()) return tree;
  return core::json_decode::parse_outside_json(component.text);
}

}  // namespace

std::string_view snapshot_text_reader_name() { return SIMDJSON_STRINGIFY(SIMDJSON_BUILTIN_IMPLEMENTATION); }

std::expected<SnapshotText, SnapshotTextError> read_snapshot_text(std::string_view text,
                                                                  const core::ComponentRegistry& registry) {
  SnapshotText snapshot;
  snapshot.text = std::make_unique_for_overwrite<char[]>(text.size() + simdjson::SIMDJSON_PADDING);
  std::memcpy(snapshot.text.get(), text.data(), text.size());
  std::memset(snapshot.text.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
  std::optional<std::string> entity_error;
  const std::string_view padded(snapshot.text.get(), text.size());
  const bool read = read_snapshot_spawns(padded, registry, snapshot, entity_error);
  if (!read) {
    // What was read (the text's copy included) goes before the tree is built.
    snapshot = {};
    return snapshot_of_tree(text, registry);
  }
  if (entity_error) return std::unexpected(SnapshotTextError{false, std::move(*entity_error)});
  return snapshot;
}

std::expected<std::vector<core::WorldCommand>, SnapshotTextError> snapshot_text_commands(SnapshotText&& snapshot) {
  if (snapshot.tree_commands) return std::move(*snapshot.tree_commands);
  std::vector<core::WorldCommand> commands;
  // One slot more for the background spawn that the engine puts in front, which then moves the list in place.
  commands.reserve(snapshot.spawns.size() + 1);
  for (const SnapshotSpawnText& spawn : snapshot.spawns) {
    std::vector<nlohmann::json> components;
    components.reserve(spawn.count);
    for (std::size_t index = spawn.first; index < spawn.first + spawn.count; ++index) {
      auto tree = component_tree(snapshot.components[index]);
      if (!tree) return std::unexpected(SnapshotTextError{true, std::move(tree.error())});
      components.push_back(std::move(*tree));
    }
    commands.emplace_back(core::WorldCommand::Spawn{spawn.entity, std::move(components)});
  }
  return commands;
}

std::expected<std::vector<core::WorldCommand>, SnapshotTextError> snapshot_text_to_commands(
    std::string_view text, const core::ComponentRegistry& registry, SnapshotFacts& facts) {
  facts = {};
  auto snapshot = read_snapshot_text(text, registry);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  facts = std::move(snapshot->facts);
  auto commands = snapshot_text_commands(std::move(*snapshot));
  // A component the general parser refuses after the direct reader took it: the tree of the whole text judges.
  if (!commands) return commands_of_tree(text, registry, facts);
  return commands;
}

namespace {

void note_spawn_result(core::RemoteApplyReport& report, const core::CommandResult& applied,
                       const SnapshotApplyOptions& options) {
  if (applied) {
    ++report.applied;
    return;
  }
  ++report.failed;
  if (options.opening) {
    utils::logger("kavelo::board").warn("apply_command failed: {}", core::to_string(applied.error()));
  } else {
    utils::logger("kavelo::board").warn("remote apply_command failed: {}", applied.error());
  }
}

void after_spawn(core::WorldContext& world, core::Entity entity,
                 const std::vector<const core::ComponentFactory*>& factories, const SnapshotApplyOptions& options) {
  if (options.opening) return;
  for (const core::ComponentFactory* factory : factories) {
    if (factory != nullptr) factory->after_command(world, entity);
  }
}

bool changes_component(const SnapshotApplyOptions& options, const SnapshotComponentText& component) {
  return options.changes && options.changes(component.text);
}

// A component's tree from its text with the caller's change made to it when it asked for one.
std::expected<nlohmann::json, std::string> changed_tree(const SnapshotComponentText& component,
                                                        const SnapshotApplyOptions& options) {
  auto tree = component_tree(component);
  if (tree && changes_component(options, component)) options.change(*tree);
  return tree;
}

// One spawn of the batch (in wire form, its components' factories found), applied as apply_remote_commands
// applies a received spawn.
void apply_spawn(core::WorldContext& world, const core::ComponentRegistry& registry, core::WorldCommand::Spawn& spawn,
                 const std::vector<const core::ComponentFactory*>& factories, core::RemoteApplyReport& report,
                 const SnapshotApplyOptions& options) {
  const auto applied = core::apply_wire_spawn(world, registry, spawn, factories.data());
  after_spawn(world, spawn.entity, factories, options);
  note_spawn_result(report, applied, options);
}

// A spawn's components applied through their trees, as apply_remote_commands applies a received spawn.
core::CommandResult apply_spawn_trees(core::WorldContext& world, const core::ComponentRegistry& registry,
                                      core::WorldCommand::Spawn& spawn, const SnapshotComponentText* components,
                                      const std::vector<const core::ComponentFactory*>& factories,
                                      const SnapshotApplyOptions& options) {
  spawn.components.reserve(factories.size());
  for (std::size_t index = 0; index < factories.size(); ++index) {
    auto tree = changed_tree(components[index], options);
    if (!tree) return std::unexpected(core::CommandError::component(core::ComponentError::parse_error(tree.error())));
    spawn.components.push_back(std::move(*tree));
  }
  return core::apply_wire_spawn(world, registry, spawn, factories.data());
}

// The component created from its text when its factory reads it directly, else through its tree with its
// entity references made local, as the registry creates a spawn's component.
core::ComponentResult create_component(core::WorldContext& world, const core::ComponentRegistry& registry,
                                       core::Entity entity, const SnapshotComponentText& component,
                                       const core::ComponentFactory* factory, const SnapshotApplyOptions& options) {
  // A factory with entity references reads them from the localised tree.
  if (factory != nullptr && factory->entity_ref_fields().empty() && !changes_component(options, component)) {
    if (auto created = factory->create_from_text(world, entity, component.text)) return std::move(*created);
  }
  auto tree = changed_tree(component, options);
  if (!tree) return std::unexpected(core::ComponentError::parse_error(std::move(tree.error())));
  if (factory == nullptr) return registry.create_component(world, entity, *tree);
  for (const std::string_view path : factory->entity_ref_fields()) core::remap_entity_ref_to_local(*tree, path, world);
  return factory->create(world, entity, *tree);
}

// A spawn of an entity without a parent, component by component as ComponentRegistry::apply_components
// creates them: the entity placed first, the first failure ending it.
core::CommandResult apply_new_spawn(core::WorldContext& world, const core::ComponentRegistry& registry,
                                    core::Entity entity, const SnapshotComponentText* components,
                                    const std::vector<const core::ComponentFactory*>& factories,
                                    const SnapshotApplyOptions& options) {
  if (!world.world.contains(entity)) {
    // An identifier from outside may name any index; growing the table to reach a distant one would take
    // gigabytes.
    if (!world.can_spawn_at(entity)) {
      return std::unexpected(core::CommandError::component(
          core::ComponentError::parse_error(fmt::format("entity index out of range: {}", entity))));
    }
    world.spawn_at(entity);
  }
  for (std::size_t index = 0; index < factories.size(); ++index) {
    if (auto created = create_component(world, registry, entity, components[index], factories[index], options);
        !created) {
      return std::unexpected(core::CommandError::component(std::move(created.error())));
    }
  }
  return {};
}

// The commands of a snapshot the direct reader left to the tree, every component changed by the caller's
// change, which leaves alone what it need not change.
void change_tree_commands(std::vector<core::WorldCommand>& commands, const SnapshotApplyOptions& options) {
  if (!options.change) return;
  for (core::WorldCommand& command : commands) {
    auto* spawn = std::get_if<core::WorldCommand::Spawn>(&command.kind);
    if (spawn == nullptr) continue;
    for (nlohmann::json& component : spawn->components) options.change(component);
  }
}

}  // namespace

core::RemoteApplyReport apply_snapshot_text(core::WorldContext& world, const core::ComponentRegistry& registry,
                                            SnapshotText snapshot, const SnapshotApplyOptions& options) {
  if (snapshot.tree_commands) {
    auto& commands = *snapshot.tree_commands;
    change_tree_commands(commands, options);
    ensure_grid_entity(commands, options.later, world, registry, snapshot.facts.spawns_grid);
    if (!options.opening) {
      return core::apply_remote_commands(world, registry, std::move(commands), snapshot.facts.component_types);
    }
    // As the engine applies its loaded spawns.
    core::RemoteApplyReport report;
    core::reserve_spawn_entities(world, commands);
    world.world.begin_reserve_requests(commands.size());
    for (const core::ComponentTypeCount& counted : snapshot.facts.component_types) {
      if (const core::ComponentFactory* factory = registry.factory_for_name(counted.type)) {
        factory->reserve_storage(world, counted.count);
      }
    }
    for (core::WorldCommand& command : commands) {
      auto* spawn = std::get_if<core::WorldCommand::Spawn>(&command.kind);
      if (spawn == nullptr) continue;  // the ordering gives spawns alone
      note_spawn_result(report, core::apply_wire_spawn(world, registry, *spawn), options);
      spawn->components = {};
    }
    core::forget_spawn_storage(world);
    return report;
  }
  // The spawns without their components first: the grid goes in front of them, and every wire id gets its
  // local entity before any component refers to it.
  std::vector<core::WorldCommand> commands;
  commands.reserve(snapshot.spawns.size() + 1);
  for (const SnapshotSpawnText& spawn : snapshot.spawns) commands.emplace_back(core::WorldCommand::Spawn{spawn.entity, {}});
  ensure_grid_entity(commands, options.later, world, registry, snapshot.facts.spawns_grid);
  const std::size_t grid_spawns = commands.size() - snapshot.spawns.size();
  core::reserve_spawn_entities(world, commands);
  world.world.begin_reserve_requests(commands.size());
  for (const core::ComponentTypeCount& counted : snapshot.facts.component_types) {
    if (const core::ComponentFactory* factory = registry.factory_for_name(counted.type)) {
      factory->reserve_storage(world, counted.count);
    }
  }

  core::RemoteApplyReport report;
  std::vector<const core::ComponentFactory*> factories;
  for (std::size_t index = 0; index < commands.size(); ++index) {
    auto& spawn = std::get<core::WorldCommand::Spawn>(commands[index].kind);
    factories.clear();
    if (index < grid_spawns) {
      for (const nlohmann::json& component : spawn.components) factories.push_back(registry.factory_for_type_of(component));
      apply_spawn(world, registry, spawn, factories, report, options);
      continue;
    }
    const SnapshotSpawnText& source = snapshot.spawns[index - grid_spawns];
    for (std::size_t position = source.first; position < source.first + source.count; ++position) {
      const std::string_view type = snapshot.components[position].type;
      factories.push_back(type.empty() ? nullptr : registry.factory_for_name(type));
    }
    const core::Entity entity = world.local_entity_for_wire_id(spawn.entity.to_bits());
    const auto* components = snapshot.components.data() + source.first;
    // An entity that already holds a parent (a snapshot that spawns one id twice) has its parent told of
    // the spawn by the registry: the trees' path does that.
    const bool has_parent = world.world.contains(entity) && world.get<core::Parent>(entity);
    const auto applied = has_parent ? apply_spawn_trees(world, registry, spawn, components, factories, options)
                                    : apply_new_spawn(world, registry, entity, components, factories, options);
    after_spawn(world, entity, factories, options);
    note_spawn_result(report, applied, options);
    // The trees go as soon as their spawn is applied.
    std::vector<nlohmann::json>().swap(spawn.components);
  }
  core::forget_spawn_storage(world);
  return report;
}

}  // namespace quillmere::scene
