// A kind defined here and nowhere else ("pin": a note pinned to an anchor element it names) reaches the host
// only through the hooks it answers: its anchor travels with it into a copy, the pasted pin names the pasted
// anchor, a pin created without its anchor loses the pinning, an element without its type that carries a
// pinning reads as a pin, dragging a pin redraws the whole board (its anchor shows where it points), the
// cork board the engine puts behind the pins is no step of the history, and configuring the kind repaints
// its pins. Nothing outside this file knows the kind.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "history_fixture.hpp"
#include "quillmere/core/clipboard/paste_helpers.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/renderer/host/history_actions.hpp"
#include "quillmere/renderer/host/clipboard.hpp"

namespace quillmere::renderer::history_test {
namespace {

using core::WorldCommand;

constexpr std::string_view pin_key = "pin.anchor";
constexpr std::string_view cork_key = "pin.cork";

// The colour every pin shows, which the kind's settings choose.
struct PinColour {
  std::string name;
};

// The pinning: {"type": "pin.anchor", "anchor": <entity>}; without its anchor it means nothing.
class PinAnchorFactory final : public JsonFactory {
 public:
  PinAnchorFactory() : JsonFactory(std::string(pin_key), {"anchor"}) {}
  bool drops_with_unresolved_reference() const override { return true; }
};

// The cork board behind the pins, which the engine adds on every load: no user's undo takes it away.
class CorkFactory final : public JsonFactory {
 public:
  CorkFactory() : JsonFactory(std::string(cork_key)) {}
  bool spawn_outside_history() const override { return true; }
};

// A pin's drag changes how its anchor looks.
class PinBehavior final : public core::ElementBehavior {
 public:
  bool drag_redraws_board() const override { return true; }
};

// "pin" elements bring their anchor; "tray" elements are containers whose followers are their contents.
class PinPlugin final : public core::ElementPlugin {
 public:
  std::string_view kind() const override { return "pin"; }
  void register_components(core::ComponentRegistry& components) const override {
    components.register_factory(std::make_unique<PinAnchorFactory>());
    components.register_factory(std::make_unique<CorkFactory>());
  }
  void settings_changed(core::WorldContext& world, const json& settings) const override {
    world.insert_resource(PinColour{settings.value("colour", "")});
  }
  void register_behaviors(core::ElementBehaviors& behaviors) const override {
    behaviors.push_front(
        [](const core::WorldContext& world, core::Entity entity) {
          const auto type = world.get<core::EntityType>(entity);
          return type && type->name == "pin";
        },
        std::make_shared<const PinBehavior>());
  }
  std::optional<core::KindReading> kind_of(const core::WorldContext& world, const core::ComponentRegistry& components,
                                           core::Entity entity) const override {
    return core::kind_if_carried(world, components, entity, pin_key, kind());
  }
  std::vector<core::Entity> copied_along(const core::WorldContext& world, const core::ComponentRegistry& components,
                                         core::Entity entity) const override {
    const auto pinning = components.serialize_component(world, entity, pin_key);
    if (!pinning || !pinning->contains("anchor")) return {};
    const auto anchor = core::Entity::from_bits((*pinning)["anchor"].get<std::uint64_t>());
    return anchor ? std::vector<core::Entity>{*anchor} : std::vector<core::Entity>{};
  }
  std::optional<std::vector<core::Entity>> copied_contents(const core::WorldContext& world,
                                                           const core::ComponentRegistry&,
                                                           core::Entity entity) const override {
    const auto type = world.get<core::EntityType>(entity);
    if (!type || type->name != "tray") return std::nullopt;
    return core::filtered_query<core::Follower>(world, entity, &core::Follower::leader);
  }
};

class ToyKind : public HistoryTest {
 protected:
  ToyKind() : HistoryTest(with_pins()) {}

  static kavelo::test::TestHostOptions with_pins() {
    kavelo::test::TestHostOptions options;
    options.plugins.push_back(std::make_unique<NotePlugin>());
    options.plugins.push_back(std::make_unique<PinPlugin>());
    return options;
  }

  core::Entity pin(std::string text, core::Entity anchor) {
    const core::Entity entity = note(std::move(text), 0, 0, {json{{"type", pin_key}, {"anchor", anchor.to_bits()}}});
    (void)world().insert_component(entity, core::EntityType{"pin"});
    return entity;
  }
  std::optional<std::string> copy(std::vector<core::Entity> selection) {
    return copy_selection(world(), registry(), host->plugin_registry->plugins, selection);
  }
  // The live note whose text is `text`, other than `except`.
  std::optional<core::Entity> note_with_text(const std::string& text, core::Entity except) {
    for (auto [entity, stored] : world().query<const JsonComponents>()) {
      if (entity != except && stored.by_key.contains("note") && stored.by_key.at("note").value("text", "") == text) {
        return entity;
      }
    }
    return std::nullopt;
  }
};

TEST_F(ToyKind, APastedPinNamesThePastedAnchorThatTravelledWithIt) {
  const core::Entity anchor = note("anchor", 40, 40);
  const core::Entity pinned = pin("pin", anchor);
  const auto text = copy({pinned});
  ASSERT_TRUE(text);
  const json payload = json::parse(*text);
  EXPECT_EQ(payload["source_entities"], json::array({pinned.to_bits(), anchor.to_bits()}));
  EXPECT_EQ(payload["selected_sources"], json::array({pinned.to_bits()}));

  ASSERT_TRUE(host->paste_clipboard_payload(*text));
  const auto pasted_pin = note_with_text("pin", pinned);
  const auto pasted_anchor = note_with_text("anchor", anchor);
  ASSERT_TRUE(pasted_pin && pasted_anchor);
  EXPECT_EQ(components(*pasted_pin)[pin_key]["anchor"], pasted_anchor->to_bits());
  EXPECT_EQ(host->selected_entities(), std::vector<core::Entity>{*pasted_pin});
}

TEST_F(ToyKind, AToolResponsePinFollowsItsNewAnchorOrLosesThePinning) {
  const core::Entity stranger = note("stranger");
  core::ToolResponse response;
  const auto request = [](std::uint64_t source, std::string text, std::vector<json> extra) {
    std::vector<json> components{json{{"type", "note"}, {"text", std::move(text)}},
                                 core::transform_to_json(core::Transform{}),
                                 core::bounding_box_to_json(core::BoundingBox{{0.0f, 0.0f}, {10.0f, 10.0f}})};
    for (json& component : extra) components.push_back(std::move(component));
    return core::SpawnRequest{source, std::move(components), false, false};
  };
  response.spawn_requests.push_back(request(20, "anchor", {}));
  response.spawn_requests.push_back(request(21, "kept", {json{{"type", pin_key}, {"anchor", 20}}}));
  response.spawn_requests.push_back(request(22, "lost", {json{{"type", pin_key}, {"anchor", stranger.to_bits()}}}));
  host->apply_tool_response(std::move(response));

  const auto anchor = note_with_text("anchor", stranger);
  const auto kept = note_with_text("kept", stranger);
  const auto lost = note_with_text("lost", stranger);
  ASSERT_TRUE(anchor && kept && lost);
  EXPECT_EQ(components(*kept)[pin_key]["anchor"], anchor->to_bits());
  EXPECT_FALSE(components(*lost).contains(pin_key));
}

TEST_F(ToyKind, ATrayBringsItsContentsWhichFollowThePastedTray) {
  const core::Entity tray = note("tray", 0, 0);
  (void)world().insert_component(tray, core::EntityType{"tray"});
  const core::Entity content = note("content", 10, 10);
  (void)world().insert_component(content, core::Follower{tray});
  const auto text = copy({tray, content});
  ASSERT_TRUE(text);
  EXPECT_EQ(json::parse(*text)["selected_sources"], json::array({tray.to_bits()}));

  ASSERT_TRUE(host->paste_clipboard_payload(*text));
  const auto pasted_tray = note_with_text("tray", tray);
  const auto pasted_content = note_with_text("content", content);
  ASSERT_TRUE(pasted_tray && pasted_content);
  ASSERT_TRUE(world().get<core::Follower>(*pasted_content));
  EXPECT_EQ(world().get<core::Follower>(*pasted_content)->leader, *pasted_tray);
}

TEST_F(ToyKind, AnUntypedElementCarryingAPinningReadsAsAPin) {
  const core::Entity anchor = note("anchor");
  const core::Entity untyped = note("untyped", 0, 0, {json{{"type", pin_key}, {"anchor", anchor.to_bits()}}});
  const auto& plugins = host->plugin_registry->plugins;
  EXPECT_EQ(plugins.kind_of(world(), registry(), untyped), std::optional<std::string_view>("pin"));
  EXPECT_EQ(plugins.kind_of(world(), registry(), anchor), std::nullopt);
}

TEST_F(ToyKind, APinsDragRedrawsTheWholeBoard) {
  const core::Entity anchor = note("anchor", 40, 40);
  const core::Entity pinned = pin("pin", anchor);
  // The frame loop asks the behaviours the host keeps in the world.
  const auto* behaviors = world().resource<core::ElementBehaviors>();
  ASSERT_NE(behaviors, nullptr);
  const core::ElementBehavior* of_pin = behaviors->find(world(), pinned);
  ASSERT_NE(of_pin, nullptr);
  EXPECT_TRUE(of_pin->drag_redraws_board());
  const core::ElementBehavior* of_anchor = behaviors->find(world(), anchor);
  EXPECT_TRUE(of_anchor == nullptr || !of_anchor->drag_redraws_board());
}

TEST_F(ToyKind, TheCorkBoardTheEngineSpawnsIsNoStepOfTheHistory) {
  const core::Entity fresh{4000, 1};
  const json note_json{{"type", "note"}, {"text", "n"}};
  EXPECT_EQ(command_history_action(WorldCommand::Spawn{fresh, {note_json, json{{"type", cork_key}}}}, world(),
                                   registry()),
            std::nullopt);
  EXPECT_NE(command_history_action(WorldCommand::Spawn{fresh, {note_json, json{{"type", pin_key}}}}, world(),
                                   registry()),
            std::nullopt);
}

TEST_F(ToyKind, ConfiguringTheKindReachesItsPlugin) {
  host->configure_plugin("note", json{{"colour", "blue"}});
  EXPECT_EQ(world().resource<PinColour>(), nullptr) << "another kind's settings";
  host->configure_plugin("pin", json{{"colour", "red"}});
  ASSERT_NE(world().resource<PinColour>(), nullptr);
  EXPECT_EQ(world().resource<PinColour>()->name, "red");
}

}  // namespace
}  // namespace quillmere::renderer::history_test
