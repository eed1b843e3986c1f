/*
 * Element kinds are described by ElementKindRules values collected in an ElementRules registry,
 * and these tests add an invented kind to show that events, toolbar, palette, tools and element
 * list take it from the rules alone. One group hands a registry straight to the view functions;
 * the other stores it in slots().element_rules and sends messages to the handlers. A board event
 * travels from the host's queue through the installed sink into the slots and reaches the kind's
 * on_event during a Tick. Several tests repeat the same steps without the toy kind, which shows
 * the fallback. The toy's handler writes into a vector owned by the test, which has to outlive the
 * registry.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/update/board_commands_fixture.hpp"
#include "kavelo/app/board/active_host.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/board/host_events.hpp"
#include "kavelo/app/view/board_bar_rules.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "kavelo/app/view/tool_options_rules.hpp"
#include "kavelo/app/view/tool_palette_rules.hpp"
#include "kavelo/app/view/property_toolbar_rules.hpp"
#include "kavelo/app/view/toolbar_builder.hpp"
#include "quillmere/renderer/host/host.hpp"

namespace kavelo::app::test {
namespace {

using nlohmann::json;
using quillmere::core::Entity;
using quillmere::renderer::Host;

// A kind the application has never heard of: a dial whose knob, when turned, selects the element it names,
// and whose toolbar section opens a range popup.
constexpr std::string_view toy_kind = "toy-dial";
// The tests compare icons by their text, so this markup has to differ from the icons of the
// built-in kinds for the inequality checks to mean anything.
constexpr std::string_view toy_icon = "<svg viewBox=\"0 0 18 18\"><circle cx=\"9\" cy=\"9\" r=\"8\"/></svg>";

// The event handler captures turns by reference, so the vector must live as long as these rules
// and each registry they are moved into. Every call is recorded before any check, so a test can
// count calls even when no board is active or the payload names no target.
ElementKindRules toy_dial_rules(std::vector<json>& turns) {
  ElementKindRules rules;
  rules.kind = std::string(toy_kind);
  rules.events = {"toy_dial_turned"};
  rules.on_event = [&turns](UiThreadSlots& slots, std::string_view name, const json& payload) {
    turns.push_back(json{{"event", std::string(name)}, {"payload", payload}});
    Host* host = active_host(slots);
    if (!host || !payload.is_object() || !payload.contains("target")) return;
    // The payload carries a wire id, which the host turns back into its own entity; an id it can't
    // resolve leaves the selection as it was.
    if (const auto target = host->resolve_entity_id(payload["target"].get<std::uint64_t>())) host->select_single(*target);
  };
  rules.toolbar.push_back({ToolbarStage::AfterText, [](ToolbarBuilder& out, std::span<const SelectionItem> items,
                                                       const PropertyToolbarInputs&) {
                             // The section speaks only for a single selected dial. With several
                             // items, or one of another type, it adds nothing and the toolbar
                             // stays as the other rules build it.
                             if (items.size() == 1 && items.front().entity_type == toy_kind) {
                               out.popup_icon(toy_icon, "toy-dial-range");
                             }
                           }});
  return rules;
}

// Puts the extra kind after a copy of the built-in ones. The registry keeps the first of two kinds
// with the same name, so an extra that reuses a built-in name would be dropped. The result is
// const: tools, palette entries and list entries must be set on the rules before they are passed
// in here.
std::shared_ptr<const ElementRules> builtin_with(ElementKindRules extra) {
  std::vector<ElementKindRules> kinds = builtin_kind_rules();
  kinds.push_back(std::move(extra));
  return std::make_shared<const ElementRules>(std::move(kinds));
}

// Adds the event path of a real board to the command fixture, together with the vector the toy
// handler writes to. Each test chooses its own registry; one that leaves slots().element_rules
// alone runs with the built-in kinds.
class ElementKindRegistryTest : public BoardCommandsTest {
 protected:
  // The board's flushed events reach the slots the way the board host's do.
  Host& open_wired_board() {
    Host& host = open_board();
    // The receiving end is kept in a member so that it lives on after this function returns; the
    // tests here do not read from it.
    auto [tx, rx] = quillmere::client::make_channel<quillmere::client::RealtimeOutgoing>();
    outgoing = std::move(rx);
    install_host_event_sink(host, slots(), HostEventSink{"session-1", std::move(tx)});
    return host;
  }
  // Takes the event through its whole route in order: queued on the host, flushed into the sink,
  // then handled by the Tick. Checking the results before the Tick would be too early, since that
  // is when the kind's handler gets to run.
  void turn_dial(Host& host, Entity target) {
    host.queue_event(quillmere::core::UiEvent{"toy_dial_turned", json{{"target", host.world.wire_id(target)}}});
    host.flush_events();
    send<msg::Tick>();
  }

  // Stays empty unless the toy's handler ran, so it tells an event nobody handled from one that
  // was handled without effect.
  std::vector<json> turns;
  std::optional<quillmere::client::Receiver<quillmere::client::RealtimeOutgoing>> outgoing;
};

TEST_F(ElementKindRegistryTest, ARegisteredToyKindAnswersTheClickOnItsControl) {
  slots().element_rules = builtin_with(toy_dial_rules(turns));
  Host& host = open_wired_board();
  const Entity target = spawn_element(host, 0, 0, 10, 10);
  turn_dial(host, target);
  ASSERT_EQ(turns.size(), 1u);
  EXPECT_EQ(turns[0]["event"], "toy_dial_turned");
  // The same steps without the toy kind end with an empty selection, so the selection found here
  // is the work of the handler.
  EXPECT_EQ(host.selected_entities(), std::vector<Entity>{target});
  // The Tick has to drain the queue; an event left in it would be handled a second time on the
  // next one.
  EXPECT_TRUE(slots().element_events.empty());
}

TEST_F(ElementKindRegistryTest, WithoutTheToyKindItsClickChangesNothing) {
  Host& host = open_wired_board();  // the built-in rules only
  const Entity target = spawn_element(host, 0, 0, 10, 10);
  turn_dial(host, target);
  EXPECT_TRUE(turns.empty());
  EXPECT_TRUE(host.selected_entities().empty());
  // An event that no kind claims is dropped, not kept waiting for a later Tick.
  EXPECT_TRUE(slots().element_events.empty());
}

// Three kinds go in and two remain. The second dial is dropped whole, so its handler is never
// reached. The slider stays but loses toy_dial_turned, which the first dial already owns, and
// keeps toy_slider_moved, which nobody else claims.
TEST(ElementRules, AKindOrAnEventRegisteredTwiceKeepsTheFirst) {
  std::vector<json> first_turns;
  std::vector<json> second_turns;
  std::vector<ElementKindRules> kinds;
  kinds.push_back(toy_dial_rules(first_turns));
  kinds.push_back(toy_dial_rules(second_turns));
  ElementKindRules other;
  other.kind = "toy-slider";
  other.events = {"toy_dial_turned", "toy_slider_moved"};
  kinds.push_back(std::move(other));
  const ElementRules rules(std::move(kinds));
  ASSERT_EQ(rules.kinds().size(), 2u);
  UiThreadSlots slots;
  // An empty payload and slots without a board are enough here, because the handler records the
  // call before it looks at either.
  rules.find(toy_kind)->on_event(slots, "toy_dial_turned", json::object());
  EXPECT_EQ(first_turns.size(), 1u);
  EXPECT_TRUE(second_turns.empty());
  EXPECT_EQ(rules.kind_of_event("toy_dial_turned")->kind, toy_kind);
  EXPECT_EQ(rules.kind_of_event("toy_slider_moved")->kind, "toy-slider");
  // This registry was built without the built-in kinds, so even their names and events are unknown
  // and the lookups give null.
  EXPECT_EQ(rules.kind_of_event("table_add_row"), nullptr);
  EXPECT_EQ(rules.find("table"), nullptr);
}

// Builds the state the toolbar needs: an active board tab and one selected dial with its bounds.
// The flag only decides whether the dial's range popup counts as open.
AppState toy_selected(bool range_open) {
  AppState state;
  state.session.tabs.push_back(OpenTab{std::string("b1"), "Доска"});
  state.session.active_tab = 1;
  SelectionItem item;
  item.id = 7;
  item.entity_type = std::string(toy_kind);
  item.ui = json::object();
  state.panel.selection = std::vector<SelectionItem>{item};
  state.panel.selection_bounds = {400, 300, 600, 400};
  // This must be the same name the toolbar section gives its popup; the match is what marks the
  // button active and fills in the toolbar's own popup.
  if (range_open) state.panel.open_menu = "toy-dial-range";
  return state;
}

TEST(ElementRules, TheToolbarShowsTheToyKindsSectionBeforeTheCommonActions) {
  std::vector<json> turns;
  PropertyToolbarInputs inputs;
  inputs.board_ready = true;
  inputs.viewport_width = 1000;
  inputs.viewport_height = 700;
  // The toolbar without the dial is the baseline. It too starts with an icon button, so the icon,
  // not the control type, tells the two toolbars apart.
  const auto without = property_toolbar(toy_selected(false), inputs);
  ASSERT_TRUE(without);
  EXPECT_EQ(without->entries.front().control, ToolbarControl::IconButton);
  EXPECT_NE(without->entries.front().icon, toy_icon) << "the built-in rules know no dial";

  inputs.element_rules = builtin_with(toy_dial_rules(turns));
  const auto with = property_toolbar(toy_selected(true), inputs);
  ASSERT_TRUE(with);
  ASSERT_EQ(with->entries.size(), without->entries.size() + 2) << "the dial's button and a separator";
  EXPECT_EQ(with->entries[0].icon, toy_icon);
  EXPECT_EQ(with->entries[0].popup, "toy-dial-range");
  EXPECT_TRUE(with->entries[0].active) << "its popup is open";
  EXPECT_EQ(with->entries[1].control, ToolbarControl::Separator);
  EXPECT_EQ(with->popup, "toy-dial-range") << "the open popup is anchored on the dial's button";
  ASSERT_TRUE(with->entries[0].message);
  // The entry holds a function that makes its message. The ToggleMenu it returns names the same
  // popup as the entry, so the button opens and closes its own menu.
  const Message sent = with->entries[0].message();
  ASSERT_TRUE(sent.holds<msg::ToggleMenu>());
  EXPECT_EQ(sent.get_if<msg::ToggleMenu>()->menu, "toy-dial-range");
}

// The toy kind's tool: its options bar, the slider the bar shows and the settings the tool is given, all from
// the kind's rules.
TEST(ElementRules, TheToyKindsToolGetsItsOptionsBarAndSettingsFromItsRules) {
  std::vector<json> turns;
  ElementKindRules toy = toy_dial_rules(turns);
  // The last field turns the presets into the settings the tool receives: a pen_thickness of 7
  // becomes {"notches": 7}.
  KindTool tool{"toy-dial-tool", {}, ToolOptions::Pen, {}, [](const ToolPresets& presets) {
                  return json{{"notches", presets.pen_thickness}};
                }};
  // The slider reads its value from the presets but does not write them: a move to 9 yields a
  // PenThicknessSet message carrying 9, and changing the preset is left to whoever handles it.
  tool.layout.sliders.push_back({"notches", 2, 12, [](const ToolPresets& presets) { return presets.pen_thickness; },
                                 [](std::int32_t value) { return Message(msg::PenThicknessSet{value}); }});
  toy.tools.push_back(std::move(tool));
  const auto rules = builtin_with(std::move(toy));

  EXPECT_EQ(tool_options_of("toy-dial-tool", *rules), ToolOptions::Pen);
  // The built-in registry doesn't know this tool, so it reports no options at all instead of some
  // default bar.
  EXPECT_EQ(tool_options_of("toy-dial-tool", *builtin_element_rules()), std::nullopt);
  const KindTool* found = kind_tool("toy-dial-tool", *rules);
  ASSERT_NE(found, nullptr);
  ToolPresets presets;
  presets.pen_thickness = 7;
  EXPECT_EQ(found->settings(presets), (json{{"notches", 7}}));
  ASSERT_EQ(found->layout.sliders.size(), 1u);
  EXPECT_EQ(found->layout.sliders[0].value(presets), 7);
  EXPECT_EQ(found->layout.sliders[0].message(9).get_if<msg::PenThicknessSet>()->value, 9);
}

// The toy kind with a tool, a palette entry that opens the tool's bar, a row in the drawing flyout and one in
// the media flyout, each at a place between the built-in kinds' own. Its bar's swatches colour the sticky
// notes' preset, which no built-in drawing tool's swatches do.
ElementKindRules toy_in_the_palette(std::vector<json>& turns) {
  ElementKindRules toy = toy_dial_rules(turns);
  KindTool tool{"toy-dial-tool", {}, ToolOptions::Pen, {}, {}};
  // A getter and a setter tie the swatches to one preset. The getter returns a view into the
  // presets it is given, so the view must not be used after those presets change or go away.
  tool.layout.swatches = {{}, 6, [](const ToolPresets& presets) -> std::string_view { return presets.sticker_color; },
                          [](ToolPresets& presets, std::string color) { presets.sticker_color = std::move(color); }};
  toy.tools.push_back(std::move(tool));
  // The order numbers decide the places: 65 puts the entry between table and svg, 25 puts the
  // drawing row between highlighter and freedraw, and 45 puts the media row between file and pdf.
  toy.palette = PaletteEntry{.tool = "toy-dial-tool",
                             .tooltip = "Циферблат",
                             .icon = toy_icon,
                             .flyout = ToolFlyout::Opens,
                             .order = 65};
  toy.drawing_tool = FlyoutRow{"toy-dial-tool", toy_icon, "Циферблат", 25};
  // A media row is identified by the element kind, while the drawing row above carries the tool's
  // id. The expected lists therefore hold "toy-dial" in one flyout and "toy-dial-tool" in the
  // other.
  toy.media_pick = FlyoutRow{std::string(toy_kind), toy_icon, "Dial", 45};
  return toy;
}

// Keeps the rows in the order they come, so comparing the ids checks their places as well as which
// rows are there.
std::vector<std::string> row_ids(const std::vector<FlyoutRow>& rows) {
  std::vector<std::string> ids;
  for (const FlyoutRow& row : rows) ids.push_back(row.id);
  return ids;
}

TEST(ElementRules, TheToyKindsPaletteEntryAndFlyoutRowsLandWhereItsRulesPlaceThem) {
  std::vector<json> turns;
  const auto rules = builtin_with(toy_in_the_palette(turns));

  const std::vector<PaletteEntry> entries = palette_entries(*rules);
  std::vector<std::string> tools;
  for (const PaletteEntry& entry : entries) tools.push_back(entry.tool);
  EXPECT_EQ(tools, (std::vector<std::string>{"select", "text", "line", "shape", "frame", "layout", "table", "toy-dial-tool",
                                             "svg", "media", "draw", "animation", "sticker", "task-card", "mindmap"}));
  const PaletteEntry* entry = palette_entry("toy-dial-tool", *rules);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->icon, toy_icon);
  EXPECT_EQ(entry->tooltip, "Циферблат");
  EXPECT_EQ(palette_entry("toy-dial-tool", *builtin_element_rules()), nullptr);
  // Called without a registry, the palette holds the built-in entries: 14 here against the 15
  // listed above.
  EXPECT_EQ(palette_entries().size(), entries.size() - 1) << "the built-in palette knows no dial";

  EXPECT_EQ(row_ids(drawing_tools(*rules)),
            (std::vector<std::string>{"pen", "highlighter", "toy-dial-tool", "freedraw", "eraser"}));
  EXPECT_EQ(row_ids(media_kinds(*rules)), (std::vector<std::string>{"image", "audio", "video", "file", "toy-dial", "pdf"}));
  EXPECT_EQ(row_ids(media_kinds()), (std::vector<std::string>{"image", "audio", "video", "file", "pdf"}));
}

// The palette entry's flyout and the bar's swatches reach the handlers only through the toy kind's rules.
TEST_F(ElementKindRegistryTest, TheToyKindsPaletteEntryOpensItsBarAndItsSwatchesColourItsOwnPreset) {
  slots().element_rules = builtin_with(toy_in_the_palette(turns));
  send<msg::ToolSelected>(std::string("toy-dial-tool"));
  EXPECT_EQ(state.board.current_tool, "toy-dial-tool");
  EXPECT_EQ(state.board.open_tool_menu, "toy-dial-tool");
  // Copied before the pick, so that the comparison below shows the pen colour untouched by a
  // swatch that belongs to another preset.
  const std::string pen_color = state.tool_presets.pen_color;
  send<msg::ToolColorPicked>(std::string("#123456"));
  EXPECT_EQ(state.tool_presets.sticker_color, "#123456");
  EXPECT_EQ(state.tool_presets.pen_color, pen_color);
  send<msg::ToolSelected>(std::string("toy-dial-tool"));
  EXPECT_EQ(state.board.open_tool_menu, std::nullopt) << "a second press closes the flyout";
}

// The fallback for a tool no rule describes: it still becomes the current tool, but it has no
// flyout to open, and a picked colour goes to the pen preset instead of the sticky notes'.
TEST_F(ElementKindRegistryTest, WithoutTheToyKindItsToolOpensNothingAndASwatchColoursThePen) {
  send<msg::ToolSelected>(std::string("toy-dial-tool"));
  EXPECT_EQ(state.board.current_tool, "toy-dial-tool");
  EXPECT_EQ(state.board.open_tool_menu, std::nullopt);
  const std::string sticker_color = state.tool_presets.sticker_color;
  send<msg::ToolColorPicked>(std::string("#123456"));
  EXPECT_EQ(state.tool_presets.pen_color, "#123456");
  EXPECT_EQ(state.tool_presets.sticker_color, sticker_color);
}

// The element list names and draws an element of the toy kind as the toy's rules say, and the kind's
// second element type gets its own entry; without the toy kind they get the type and the generic icon.
TEST(ElementRules, TheElementListShowsTheToyKindsLabelAndIconFromItsRules) {
  std::vector<json> turns;
  ElementKindRules toy = toy_dial_rules(turns);
  // Entries are found by element type, so one kind can describe several. The knob is not a
  // registered kind of its own, yet it gets its label and icon from the dial's rules.
  toy.list_entries = {{std::string(toy_kind), "Циферблат", std::string(toy_icon)},
                      {"toy-dial-knob", "Ручка", "<svg/>"}};
  const std::shared_ptr<const ElementRules> rules = builtin_with(std::move(toy));
  EXPECT_EQ(object_kind_label(toy_kind, *rules), "Циферблат");
  EXPECT_EQ(object_kind_icon(toy_kind, *rules), toy_icon);
  EXPECT_EQ(object_kind_label("toy-dial-knob", *rules), "Ручка");
  EXPECT_EQ(object_kind_icon("toy-dial-knob", *rules), "<svg/>");
  EXPECT_EQ(object_kind_label(toy_kind), toy_kind);
  // Comparing with an arbitrary unknown type pins down the generic icon without spelling out its
  // markup.
  EXPECT_EQ(object_kind_icon(toy_kind), object_kind_icon("no-such-kind"));
  EXPECT_NE(object_kind_icon(toy_kind, *rules), object_kind_icon(toy_kind));
}

// A pick in a flyout activates the tool whose bar the flyout is, and a picked icon leaves the icon picker's
// tool current: with rules of the toy kind alone, the toy's tool.
TEST_F(ElementKindRegistryTest, APickInTheToyToolsBarActivatesTheToyTool) {
  ElementKindRules toy = toy_dial_rules(turns);
  // The Animation options make this the tool an AnimationPicked message belongs to, and
  // icon_picker below does the same for IconPicked. The built-in kinds are left out of the
  // registry so that no other tool can claim either message.
  toy.tools.push_back({"toy-dial-tool", {}, ToolOptions::Animation, {}, {}});
  toy.palette = PaletteEntry{.tool = "toy-dial-tool", .flyout = ToolFlyout::Only, .icon_picker = true, .order = 5};
  std::vector<ElementKindRules> kinds;
  kinds.push_back(std::move(toy));
  slots().element_rules = std::make_shared<const ElementRules>(std::move(kinds));
  Host& host = open_board();
  auto scripted = std::make_unique<kavelo::test::ScriptedTool>("toy-dial-tool");
  // The pointer is taken before ownership moves to the host's tools, and may be used only while
  // they still hold the tool.
  kavelo::test::ScriptedTool* toy_tool = scripted.get();
  host.tools.register_tool(std::move(scripted));

  state.board.open_tool_menu = "toy-dial-tool";
  send<msg::AnimationPicked>(std::string("/anim/dial.json"));
  ASSERT_EQ(toy_tool->settings.size(), 1u);
  EXPECT_EQ(toy_tool->settings.back(), (json{{"filePath", "/anim/dial.json"}}));
  EXPECT_EQ(host.tools.active(), "toy-dial-tool");
  // The fixture's animation tool is on the board as well; it stays without settings because the
  // handler finds the tool through the rules, not by a fixed name.
  EXPECT_TRUE(tools["animation"]->settings.empty());
  EXPECT_EQ(state.board.open_tool_menu, std::nullopt);

  slots().active_board_id.reset();  // the state follows without a board
  state.board.current_tool = "select";
  send<msg::IconPicked>(std::string("smile"));
  EXPECT_EQ(state.board.current_tool, "toy-dial-tool");
}

}  // namespace
}  // namespace kavelo::app::test
