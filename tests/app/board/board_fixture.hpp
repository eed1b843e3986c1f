#pragma once

// A registered board on the host harness: the engine from TestHost moved into a BoardInstance with a
// runtime of its own, and component codecs that keep any component as its JSON (for element kinds whose
// plug-ins this binary does not link, such as tables and links).

#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_registry.hpp"
#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/svg_icon_source.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/sticker_reactions.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"
#include "support/host_harness.hpp"

namespace kavelo::app::test {

namespace core = quillmere::core;

// Every JSON-kept component of an entity, by registry key.
struct KeptJson {
  static constexpr std::string_view type_path = "kavelo_tests::KeptJson";
  std::map<std::string, nlohmann::json> by_key;
};

class KeptJsonFactory final : public core::ComponentFactory {
 public:
  explicit KeptJsonFactory(std::string key) : key_(std::move(key)) {}
  std::string_view name() const override { return key_; }
  core::ComponentResult create(core::WorldContext& world, core::Entity entity, const nlohmann::json& component) const override {
    KeptJson kept;
    if (auto current = world.get<KeptJson>(entity)) kept = *current;
    kept.by_key[key_] = component;
    if (!world.insert_component(entity, std::move(kept))) return std::unexpected(core::ComponentError::parse_error("not alive"));
    return {};
  }
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override {
    auto current = world.get_mut<KeptJson>(entity);
    if (current) current->by_key.erase(key_);
    return {};
  }
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity, const nlohmann::json& component) const override {
    return create(world, entity, component);
  }
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override {
    const auto current = world.get<KeptJson>(entity);
    if (!current) return std::nullopt;
    const auto found = current->by_key.find(key_);
    if (found == current->by_key.end()) return std::nullopt;
    return found->second;
  }
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override {
    return serialize(world, entity);
  }

 private:
  std::string key_;
};

// The reactions of a note under a key of their own (the note codec of the sticky-note plug-in writes them
// inside the note).
class ReactionsFactory final : public core::ComponentFactory {
 public:
  std::string_view name() const override { return "sticker.reactions"; }
  core::ComponentResult create(core::WorldContext& world, core::Entity entity, const nlohmann::json& component) const override {
    core::StickerReactions reactions;
    for (const auto& entry : component.value("reactions", nlohmann::json::array())) {
      reactions.reactions.push_back({entry.value("emoji", ""), entry.value("userId", ""), entry.value("displayName", "")});
    }
    if (!core::world_insert_sticker_reactions(world, entity, std::move(reactions))) {
      return std::unexpected(core::ComponentError::parse_error("not alive"));
    }
    return {};
  }
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override {
    (void)world.remove_component<core::StickerReactions>(entity);
    return {};
  }
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity, const nlohmann::json& component) const override {
    return create(world, entity, component);
  }
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override {
    const auto reactions = world.get<core::StickerReactions>(entity);
    if (!reactions) return std::nullopt;
    nlohmann::json list = nlohmann::json::array();
    for (const auto& r : reactions->reactions) list.push_back({{"emoji", r.emoji}, {"userId", r.user_id}, {"displayName", r.display_name}});
    return nlohmann::json{{"type", "sticker.reactions"}, {"reactions", list}};
  }
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override {
    return serialize(world, entity);
  }
};

// Registers the JSON-kept codecs and reads an untyped element's kind from its components as the kinds'
// plug-ins do (which this board does not load); owns no element.
class KeptJsonPlugin final : public core::ElementPlugin {
 public:
  std::string_view kind() const override { return "kept-json"; }
  bool owns(const core::WorldContext&, core::Entity) const override { return false; }
  std::optional<core::KindReading> kind_of(const core::WorldContext& world, const core::ComponentRegistry& components,
                                           core::Entity entity) const override {
    static constexpr std::pair<std::string_view, std::string_view> keyed[] = {
        {"frame", "frame"},     {"file", "file"},
        {"sticker", "sticker"}, {"animation", "animation"},
        {"image.source", "image"}, {"pen.element.geometry", "pen"},
        {"highlighter.element.geometry", "highlighter"}, {"freedraw.stroke", "freedraw"},
    };
    for (const auto& [key, kind] : keyed) {
      if (auto reading = core::kind_if_carried(world, components, entity, key, kind)) return reading;
    }
    const core::EntityStore& store = world.world;
    if (store.has<core::SvgIconSource>(entity)) return core::KindReading{"svg", 0};
    if (store.has<core::text::TextBoxContent>(entity)) return core::KindReading{"text", 1};
    if (store.has<core::Geometry>(entity)) return core::KindReading{"shape", 2};
    if (store.has<core::LineGeometry>(entity) || store.has<core::PolylineGeometry>(entity)) {
      return core::KindReading{"line", 2};
    }
    return std::nullopt;
  }
  void register_components(core::ComponentRegistry& components) const override {
    components.register_factory(std::make_unique<KeptJsonFactory>("link"));
    // The table's own codecs, until the table plug-in registers them itself.
    quillmere::plugins::table::register_table_factories(components);
    components.register_factory(std::make_unique<ReactionsFactory>());
  }
};

// An element kind whose property changes are only recorded.
class RecordingPlugin final : public core::ElementPlugin {
 public:
  struct Call {
    std::vector<core::Entity> entities;
    nlohmann::json property;
  };
  explicit RecordingPlugin(std::string kind, std::shared_ptr<std::vector<Call>> calls)
      : kind_(std::move(kind)), calls_(std::move(calls)) {}
  std::string_view kind() const override { return kind_; }
  bool owns(const core::WorldContext&, core::Entity) const override { return false; }
  void apply_property(core::WorldContext&, std::span<const core::Entity> entities, const nlohmann::json& property) const override {
    calls_->push_back(Call{{entities.begin(), entities.end()}, property});
  }

 private:
  std::string kind_;
  std::shared_ptr<std::vector<Call>> calls_;
};

inline kavelo::test::TestHostOptions kept_json_options(std::vector<std::unique_ptr<core::ElementPlugin>> extra = {}) {
  kavelo::test::TestHostOptions options;
  options.plugins.push_back(std::make_unique<KeptJsonPlugin>());
  for (auto& plugin : extra) options.plugins.push_back(std::move(plugin));
  return options;
}

// A board whose engine is the harness's host. The harness keeps the clock and the device the host uses.
struct FixtureBoard {
  explicit FixtureBoard(std::string id, std::vector<std::unique_ptr<core::ElementPlugin>> extra = {})
      : harness(kept_json_options(std::move(extra))) {
    instance = std::make_unique<BoardInstance>(std::move(id));
    instance->engine = std::move(harness.host);
    instance->board_runtime = std::make_unique<boost::asio::io_context>();
  }
  quillmere::renderer::Host& host() { return *instance->engine; }

  kavelo::test::TestHost harness;
  std::unique_ptr<BoardInstance> instance;
};

// A renderer that draws nothing and keeps every settings object it is given, in order.
class SettingsRecorder final : public quillmere::renderer::ElementRenderer {
 public:
  std::string_view name() const override { return "settings-recorder"; }
  std::span<const core::TypeId> watched_components() const override { return {}; }
  void configure(const nlohmann::json& settings) override { received.push_back(settings); }
  std::vector<nlohmann::json> received;
};

// Adds a settings recorder to the host's renderers and hands it back.
inline SettingsRecorder& record_settings(quillmere::renderer::Host& host) {
  auto recorder = std::make_unique<SettingsRecorder>();
  SettingsRecorder& kept = *recorder;
  host.runtime.register_renderer(std::move(recorder));
  return kept;
}

// Registers the board under its id and hands back its host.
inline quillmere::renderer::Host& register_board(UiThreadSlots& slots, FixtureBoard& board) {
  auto& host = board.host();
  slots.board_registry.emplace(board.instance->board_id, std::move(board.instance));
  return host;
}

inline void put_component(quillmere::renderer::Host& host, core::Entity entity, const nlohmann::json& component) {
  (void)host.component_registry->replace_component(host.world, entity, component);
}

}  // namespace kavelo::app::test
