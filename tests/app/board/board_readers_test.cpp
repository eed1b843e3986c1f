/*
 * Checks the readers that turn selection records into panel values, the operations that change the
 * active board, and the small colour, key and size helpers. Reader tests build records from JSON
 * and look at the defaults, rounding and clamping applied to missing or mistyped values. Operation
 * tests register a fixture board in UiThreadSlots and make it active, call the operation with
 * those slots, and then read the world, the undo list or the recorded commits. Where a change is
 * counted in undo steps, the host's events are flushed before the count is read.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/board/board_fixture.hpp"
#include "kavelo/app/board/board_jobs.hpp"
#include "kavelo/app/board/board_operations.hpp"
#include "kavelo/app/board/element_style_actions.hpp"
#include "kavelo/app/board/hex_color.hpp"
#include "kavelo/app/board/input_helpers.hpp"
#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/board/tool_settings.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/plugins/shape/shape_plugin.hpp"
#include "quillmere/core/components/group.hpp"

namespace kavelo::app {
namespace {

namespace core = quillmere::core;
using nlohmann::json;

// Goes through the real JSON decoding, so the readers get records shaped as in use. The id is 7
// for each record; a test that needs real entities overwrites it.
SelectionItem item(std::string kind, json ui, std::vector<std::string> tags = {}) {
  return selection_item_from_json({{"entity_type", kind}, {"ui", ui}, {"capabilities", tags}, {"id", 7}});
}

TEST(SelectionReaders, EmptySelectionGivesDefaultsAndNoSingleRecordAnswers) {
  const std::vector<SelectionItem> none;
  EXPECT_FALSE(selection_has_text(none));
  EXPECT_FALSE(selection_is_shape_like(none));
  EXPECT_EQ(selected_link_url(none), std::nullopt);
  EXPECT_EQ(selected_drawing_kinds(none), std::nullopt);
  // With nothing selected the tool name still picks the defaults: thickness 20 for the
  // highlighter, 3 for the pen.
  const StrokeProps highlighter = read_stroke_props(none, "highlighter");
  EXPECT_EQ(highlighter.thickness, 20);
  EXPECT_EQ(highlighter.opacity, 40);
  EXPECT_EQ(highlighter.color, "#1f1f1f");
  EXPECT_EQ(read_stroke_props(none, "pen").thickness, 3);
  EXPECT_EQ(read_layout_props(none).available_sort_keys,
            (std::vector<SortKeyOption>{{"manual", "Manual"}, {"added_to_layout", "Added To Layout"}}));
}

TEST(SelectionReaders, EntryDecodingSkipsWhatIsMistyped) {
  // A mistyped value costs only itself: the numeric kind becomes an empty string and the 4 drops
  // out of the tags, while its neighbours stay. The absent id becomes 0, and selection_entity_ids
  // passes that 0 on instead of filtering it.
  const SelectionItem decoded = selection_item_from_json({{"entity_type", 3}, {"capabilities", {"text", 4, "shape"}}, {"locked", true}});
  EXPECT_EQ(decoded.entity_type, "");
  EXPECT_EQ(decoded.capabilities, (std::vector<std::string>{"text", "shape"}));
  EXPECT_EQ(decoded.id, 0u);
  EXPECT_TRUE(decoded.locked);
  EXPECT_EQ(selection_entity_ids(std::vector{decoded}), std::vector<std::uint64_t>{0});
}

TEST(SelectionReaders, StrokeRoundingAndClamping) {
  // Thickness is rounded and kept at 1 or more, so 7.5 gives 8 and both 0.4 and -2.5 give 1.
  // Opacity turns from a fraction into a percentage within 0 to 100: 0.555 gives 56 and 1.7 gives
  // 100. The text "9" is not parsed, so the default 3 stands.
  const struct {
    json stroke;
    std::int32_t thickness;
    std::int32_t opacity;
  } cases[] = {
      {{{"thickness", 0.4}}, 1, 40},     {{{"thickness", 7.5}}, 8, 40},   {{{"opacity", 0.555}}, 3, 56},
      {{{"opacity", 1.7}}, 3, 100},      {{{"opacity", -0.2}}, 3, 0},     {{{"thickness", "9"}}, 3, 40},
      {{{"thickness", -2.5}}, 1, 40},
  };
  for (const auto& c : cases) {
    const std::vector items{item("pen", {{"pen", c.stroke}})};
    const StrokeProps props = read_stroke_props(items, "pen");
    EXPECT_EQ(props.thickness, c.thickness) << c.stroke.dump();
    EXPECT_EQ(props.opacity, c.opacity) << c.stroke.dump();
  }
}

TEST(SelectionReaders, ShapeTextFileAndLayoutEdgeCases) {
  // Shape strokes are held within 1 to 20, so 35 comes out as 20 and 0 as 1. The 4.5 that becomes
  // 5 shows halves going up, not to the even neighbour.
  const auto shape_width = [](json width) {
    return read_shape_props(std::vector{item("shape", {{"shape", {{"strokeWidth", width}}}})}).stroke_width;
  };
  EXPECT_EQ(shape_width(35), 20);
  EXPECT_EQ(shape_width(0), 1);
  EXPECT_EQ(shape_width(4.5), 5);

  // A mixed selection: the first record decides.
  const std::vector mixed{item("shape", {{"shape", {{"fillColor", "#ff0000"}}}}), item("text", {{"text", {{"fontSize", 30}}}})};
  EXPECT_EQ(read_shape_props(mixed).fill_color, "#ff0000");
  // The text record is second, so its font size of 30 is ignored and plain defaults come back.
  EXPECT_EQ(read_text_props(mixed), TextProps{});
  EXPECT_FALSE(selection_is_shape_like(mixed));

  // The line height given as text falls back to 1.2, and the font size of 300 passes without a
  // cap. The italic value 1 is not a boolean and counts as unknown, which differs from false.
  const TextProps text = read_text_props(std::vector{item("text", {{"text", {{"lineHeight", "2"}, {"fontSize", 300}, {"bold", true}, {"italic", 1}}}})});
  EXPECT_EQ(text.line_height, 1.2f);
  EXPECT_EQ(text.font_size, 300);
  EXPECT_EQ(text.bold, true);
  EXPECT_EQ(text.italic, std::nullopt);

  // An empty source name is treated like a missing one, and a page count of 0 is raised to 1. The
  // page index is cut, not rounded: 2.9 gives 2.
  EXPECT_EQ(read_file_props(std::vector{item("pdf", {{"pdf", {{"sourceName", ""}, {"pageCount", 0}}}})}, "pdf").name, "document.pdf");
  EXPECT_EQ(read_file_props(std::vector{item("pdf", {{"pdf", {{"pageCount", 0}}}})}, "pdf").page_count, 1);
  EXPECT_EQ(read_file_props(std::vector{item("video", json::object())}, "video").name, "video");
  EXPECT_EQ(read_file_props(std::vector{item("file", {{"fileName", "a.txt"}, {"pageIndex", 2.9}})}, "file").name, "a.txt");
  EXPECT_EQ(read_file_props(std::vector{item("file", {{"pageIndex", 2.9}})}, "file").page_index, 2);

  // An empty list of sort keys brings back the two default options. The direction is matched by
  // exact case, so "DESC" reads as "asc", while the key "title" is kept although the defaults do
  // not offer it.
  const LayoutProps layout = read_layout_props(std::vector{item("layout", {{"layout", {{"availableSortKeys", json::array()}, {"sort", {{"key", "title"}, {"direction", "DESC"}}}}}})});
  EXPECT_EQ(layout.available_sort_keys.size(), 2u);
  EXPECT_EQ(layout.sort_direction, "asc");
  EXPECT_EQ(layout.sort_key, "title");

  // The number 0 is no boolean, so automatic layout keeps its default of true instead of turning
  // off.
  const MindmapProps mindmap = read_mindmap_props(std::vector{item("mindmap-node", {{"mindmap", {{"auto", 0}, {"isRoot", true}}}})});
  EXPECT_TRUE(mindmap.auto_layout);
  EXPECT_TRUE(mindmap.is_root);
  // Of the three tags only the first is an object with an id; the bare text and the one without an
  // id are skipped. The missing colour is filled with a default.
  const TaskCardFields card = read_task_card_fields(std::vector{item("task-card", {{"tags", {{{"id", "t1"}, {"label", "Срочно"}}, "x", {{"label", "no id"}}}}})});
  ASSERT_EQ(card.tags.size(), 1u);
  EXPECT_EQ(card.tags[0], (TaskLabel{"t1", "Срочно", "#64748B"}));
}

TEST(SelectionReaders, TextSelectionNeedsEveryOtherKindToCarryTheTextTag) {
  const auto text = item("text", json::object());
  const auto note = item("sticker", json::object(), {"shape", "text"});
  const auto frame = item("frame", json::object(), {"frame"});
  // Plain text and table cells count without any tag; the sticker counts through its "text" tag.
  // The frame has no such tag, and one record like that makes the whole selection fail.
  EXPECT_TRUE(selection_has_text(std::vector{text, note}));
  EXPECT_TRUE(selection_has_text(std::vector{item("table-cell", json::object())}));
  EXPECT_FALSE(selection_has_text(std::vector{text, frame}));
  EXPECT_EQ(selected_drawing_kinds(std::vector{item("pen", json::object())}), (DrawingKinds{"pen", "pen-element"}));
  EXPECT_EQ(selected_media_kind(std::vector{item("audio", json::object())}), "audio");
  EXPECT_EQ(selected_link_url(std::vector{item("shape", {{"link", {{"url", "https://a"}}}})}), "https://a");
  EXPECT_TRUE(selection_is_shape_like(std::vector{frame}));
}

TEST(ToolPresetSettings, ExactTextForEveryTool) {
  AppState state;
  state.tool_presets.highlighter_opacity = 35;
  state.tool_presets.freedraw_thinning = 0;
  // Whole texts can be compared because nlohmann::json writes object keys in sorted order. The
  // highlighter's 35 percent goes out as a float fraction, and 0.35f widened to double prints as
  // 0.3499999940395355.
  const struct {
    const char* tool;
    const char* text;
  } cases[] = {
      {"select", R"({"authorDisplayName":"","authorUserId":"","selectionMode":"box"})"},
      {"pen", R"({"color":"#1f1f1f","opacity":1.0,"thickness":3})"},
      {"highlighter", R"({"color":"#ffe14d","opacity":0.3499999940395355,"thickness":20})"},
      {"freedraw", R"({"color":"#1f1f1f","size":8,"smoothing":0.5,"thinning":0.0})"},
      {"shape", R"({"shapeType":"rect"})"},
      {"line", R"({"arrow":false,"lineType":"straight"})"},
      {"sticker", R"({"authorDisplayName":"","authorUserId":"","color":"#fff7ae"})"},
      {"eraser", "{}"},
      {"text", "{}"},
  };
  for (const auto& c : cases) {
    state.board.current_tool = c.tool;
    EXPECT_EQ(tool_preset_settings(state).dump(), c.text) << c.tool;
  }
  // The current tool decides which settings go out.
  state.board.current_tool = "pen";
  state.tool_presets.freedraw_size = 30;
  EXPECT_EQ(tool_preset_settings(state).dump(), R"({"color":"#1f1f1f","opacity":1.0,"thickness":3})");
}

TEST(BoardOperations, ToolPresetReachesTheActiveBoardsTool) {
  test::FixtureBoard board("b1");
  UiThreadSlots slots;
  test::register_board(slots, board);
  set_active_board(slots, "b1");
  AppState state;
  state.tool_presets.selection_model = "lasso";
  apply_tool_preset(state, slots);
  // An assertion, not an expectation, because back() on an empty vector is undefined.
  ASSERT_FALSE(board.harness.select->settings.empty());
  EXPECT_EQ(board.harness.select->settings.back()["selectionMode"], "lasso");
}

TEST(BoardOperations, LinkFaviconEncodesBytesAndBlankUrlsRemoveTheLink) {
  // Both trailing slashes of the base are dropped before the path is added. The page address is
  // encoded as UTF-8 bytes, so one Cyrillic letter takes two escapes, and п becomes %D0%BF.
  EXPECT_EQ(favicon_url_for("http://api/v1//", "https://пример.рф/a b"),
            "http://api/v1/link/favicon?url=https%3A%2F%2F%D0%BF%D1%80%D0%B8%D0%BC%D0%B5%D1%80.%D1%80%D1%84%2Fa%20b");
  EXPECT_EQ(favicon_url_for("http://api", "ftp://files/x"), std::nullopt);
  // The scheme is compared by exact case, so upper-case HTTP gets no favicon, just like ftp.
  EXPECT_EQ(favicon_url_for("http://api", "HTTP://x"), std::nullopt);

  test::FixtureBoard board("b1");
  UiThreadSlots slots;
  auto& host = test::register_board(slots, board);
  set_active_board(slots, "b1");
  const auto first = kavelo::test::spawn_box(host.world, 0, 0, 10, 10);
  const auto second = kavelo::test::spawn_box(host.world, 20, 0, 10, 10);
  const auto link_of = [&](core::Entity entity) { return host.component_registry->serialize_component(host.world, entity, "link"); };

  apply_link_favicon(slots, "http://api", "  https://x.org/a b ");  // nothing selected
  EXPECT_TRUE(board.harness.recorder.named("world_commit").empty());
  EXPECT_EQ(link_of(first), std::nullopt);

  // Two selected elements give one commit. The outer blanks are trimmed from the address, while
  // the inner one stays in the url and appears as %20 in the favicon address.
  host.select_entities(std::vector{first, second});
  apply_link_favicon(slots, "http://api", "  https://x.org/a b ");
  EXPECT_EQ(board.harness.recorder.named("world_commit").size(), 1u);  // reported in the same frame
  ASSERT_TRUE(link_of(second));
  EXPECT_EQ(*link_of(second), (json{{"type", "link"}, {"url", "https://x.org/a b"},
                                    {"faviconUrl", "http://api/link/favicon?url=https%3A%2F%2Fx.org%2Fa%20b"}}));
  // An address without a favicon still sets the link. The component is replaced as a whole, so the
  // faviconUrl of the previous link must be gone.
  apply_link_favicon(slots, "http://api", "ftp://files/x");
  EXPECT_EQ(*link_of(first), (json{{"type", "link"}, {"url", "ftp://files/x"}}));
  apply_link_favicon(slots, "http://api", "   ");
  EXPECT_EQ(link_of(first), std::nullopt);
  EXPECT_EQ(link_of(second), std::nullopt);
}

TEST(BoardOperations, FollowRefusesSelfAndFollowersAndSendsTheRequestOtherwise) {
  test::FixtureBoard board("b1");
  UiThreadSlots slots;
  test::register_board(slots, board);
  set_active_board(slots, "b1");
  std::vector<json> sent;
  // Replaces the active board's outbox with a recorder, so the test sees what would be sent
  // without a connection.
  slots.board_registry.at("b1")->realtime_outbox = [&sent](const json& value) { sent.push_back(value); };
  slots.local_user_id = "me";
  slots.followers = {"fan"};
  // Refused are the local user, somebody who already follows the local user, and an empty id. None
  // of them may change the target or send a message.
  for (const char* refused : {"me", "fan", ""}) follow_user(slots, refused, false);
  EXPECT_EQ(slots.follow_target, std::nullopt);
  EXPECT_TRUE(sent.empty());
  follow_user(slots, "host", true);
  EXPECT_EQ(slots.follow_target, "host");
  EXPECT_TRUE(slots.follow_flag);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (json{{"follow", {{"target", "host"}}}}));
}

TEST(BoardOperations, AReactionToggledTwiceRestoresTheListAsTwoUndoSteps) {
  test::FixtureBoard board("b1");
  UiThreadSlots slots;
  auto& host = test::register_board(slots, board);
  set_active_board(slots, "b1");
  const auto note = kavelo::test::spawn_box(host.world, 0, 0, 10, 10);
  const std::uint64_t note_id = host.world.wire_id(note);
  // A note without the component and one with an empty list both read as empty here.
  const auto reactions = [&] {
    const auto current = host.world.get<core::StickerReactions>(note);
    return current ? current->reactions : std::vector<core::StickerReaction>{};
  };

  toggle_sticker_reaction(slots, note_id, "👍", "u1", "Аня");  // a note without reactions gets its list
  host.flush_events();
  EXPECT_EQ(reactions(), (std::vector<core::StickerReaction>{{"👍", "u1", "Аня"}}));
  // Counted after the first reaction is in place. The second toggle takes out the entry the first
  // one added, but the history does not cancel the pair: each is a step of its own, hence steps +
  // 2.
  const std::size_t steps = host.history().undo_list().size();
  const auto start = reactions();

  toggle_sticker_reaction(slots, note_id, "🎉", "u2", "Борис");
  host.flush_events();
  EXPECT_EQ(reactions().size(), 2u);
  toggle_sticker_reaction(slots, note_id, "🎉", "u2", "Борис");
  host.flush_events();
  EXPECT_EQ(reactions(), start);
  EXPECT_EQ(host.history().undo_list().size(), steps + 2);

  toggle_sticker_reaction(slots, 999, "👍", "u1", "Аня");  // names nothing
  EXPECT_EQ(host.history().undo_list().size(), steps + 2);
}

TEST(BoardOperations, TableRowSelectionAndWritersWithoutASelection) {
  test::FixtureBoard board("b1");
  UiThreadSlots slots;
  auto& host = test::register_board(slots, board);
  set_active_board(slots, "b1");
  const auto table = host.world.spawn();
  std::vector<core::Entity> cells;
  // Index 0 to 3 fills a 2 by 2 table row by row: index / 2 is the row and index % 2 the column,
  // so cells 1 and 3 form column 1.
  for (unsigned index = 0; index < 4; ++index) {
    const auto cell = host.world.spawn();
    (void)host.world.insert_component(cell, core::GroupMember{table});
    test::put_component(host, cell, {{"type", "table.cell"}, {"row", index / 2}, {"col", index % 2}});
    cells.push_back(cell);
  }
  select_table_row_or_column(slots, host.world.wire_id(table), false, 1);
  EXPECT_EQ(host.selected_entities(), (std::vector{cells[1], cells[3]}));
  select_table_row_or_column(slots, host.world.wire_id(table), true, 5);  // no such row: selection kept
  EXPECT_EQ(host.selected_entities(), (std::vector{cells[1], cells[3]}));
  // A baseline is taken because the set-up may have committed already. The new AppState has no
  // selection, so the property writer must add nothing to it.
  const auto commits = board.harness.recorder.named("world_commit").size();
  AppState state;
  set_task_card_property(state, slots, {{"status", "done"}});
  host.flush_events();
  EXPECT_EQ(board.harness.recorder.named("world_commit").size(), commits);
}

TEST(BoardOperations, TableInsertionAppliesTheTablesCommandsAsOneStep) {
  test::FixtureBoard board("b1");
  UiThreadSlots slots;
  auto& host = test::register_board(slots, board);
  set_active_board(slots, "b1");
  const auto table = kavelo::test::spawn_box(host.world, 0, 0, 10, 10);
  std::vector<std::tuple<core::Entity, bool, std::optional<std::uint64_t>>> asked;
  // Stands for the tables element: it notes each question and answers with commands. Position 9
  // gives an empty answer, which must leave no undo step, while a missing position is passed on as
  // it is.
  const TableChangeCommands insert = [&](const core::WorldContext&, core::Entity entity, bool row, std::optional<std::uint64_t> position) {
    asked.emplace_back(entity, row, position);
    std::vector<core::WorldCommand> commands;
    if (position == 9) return commands;  // nothing changes
    commands.emplace_back(core::WorldCommand::SetComponent{entity, {{"type", "table.meta"}, {"rows", 3}, {"cols", 2}}});
    return commands;
  };
  const auto steps = host.history().undo_list().size();
  add_table_row_or_column(slots, host.world.wire_id(table), true, 9, insert);
  host.flush_events();
  EXPECT_EQ(host.history().undo_list().size(), steps);
  add_table_row_or_column(slots, host.world.wire_id(table), true, std::nullopt, insert);
  host.flush_events();
  EXPECT_EQ(host.history().undo_list().size(), steps + 1);
  EXPECT_EQ(host.component_registry->serialize_component(host.world, table, "table.meta"),
            (json{{"type", "table.meta"}, {"rows", 3}, {"cols", 2}}));
  add_table_row_or_column(slots, 4242, false, 0, insert);  // names nothing: the tables element is not asked
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(std::get<1>(asked[1]), true);
  EXPECT_EQ(std::get<2>(asked[1]), std::nullopt);
}

// The table kind's registry entry, with the tables element's own commands: a column event inserts a
// column where it says, an event naming no table changes nothing.
TEST(BoardOperations, TheTableEventsReachTheTablesElement) {
  std::vector<std::unique_ptr<core::ElementPlugin>> shapes;
  shapes.push_back(std::make_unique<quillmere::plugins::shape::ShapePlugin>());
  test::FixtureBoard board("b1", std::move(shapes));
  UiThreadSlots slots;
  auto& host = test::register_board(slots, board);
  set_active_board(slots, "b1");
  const auto table = host.world.spawn();
  host.wire_id_for_entity(table);
  (void)host.world.insert_component(table, core::EntityType{"table"});
  (void)host.world.insert_component(table, core::Group{});
  test::put_component(host, table, {{"type", "table.meta"}, {"rows", 2}, {"cols", 2}});
  std::vector<core::Entity> cells;
  for (std::uint64_t index = 0; index < 4; ++index) {
    // The step is 220 by 120 but a box measures 221.5 by 121.5, so neighbouring cells overlap by
    // 1.5. Columns are placed at x = 110.75 and 330.75, rows at y = 60.75 and 180.75.
    const auto cell = kavelo::test::spawn_box(host.world, 0.75f + 110.0f + 220.0f * static_cast<float>(index % 2),
                                              0.75f + 60.0f + 120.0f * static_cast<float>(index / 2), 221.5f, 121.5f);
    host.wire_id_for_entity(cell);
    (void)host.world.insert_component(cell, core::GroupMember{table});
    (void)host.world.insert_component(cell, core::EntityType{"table-cell"});
    test::put_component(host, cell, {{"type", "table.cell"}, {"row", index / 2}, {"col", index % 2}});
    cells.push_back(cell);
  }
  (void)host.world.insert_component(table, core::GroupMembers{cells});
  host.flush_events();
  const ElementKindRules rules = table_rules();
  const std::uint64_t table_id = host.world.wire_id(table);
  const auto meta = [&] { return host.component_registry->serialize_component(host.world, table, "table.meta"); };

  rules.on_event(slots, "table_add_column", {{"table_id", table_id + 1000}, {"position", 0}});
  host.flush_events();
  EXPECT_EQ(meta(), (json{{"type", "table.meta"}, {"rows", 2}, {"cols", 2}})) << "an unknown table";
  EXPECT_TRUE(host.history().undo_list().empty());

  // Position 2 in a table of two columns means behind the last one. Each of the two rows gains a
  // cell, so the members grow from 4 to 6 with the new ones at the end, and all of it is one undo
  // step.
  rules.on_event(slots, "table_add_column", {{"table_id", table_id}, {"position", 2}});
  host.flush_events();
  EXPECT_EQ(meta(), (json{{"type", "table.meta"}, {"rows", 2}, {"cols", 3}}));
  EXPECT_EQ(host.history().undo_list().size(), 1u);
  const auto members = host.world.get<core::GroupMembers>(table)->members;
  ASSERT_EQ(members.size(), 6u);
  for (const auto added : {members[4], members[5]}) {
    // If the component were missing, value_or supplies a null JSON value whose "col" is null, so
    // the comparison fails instead of the test crashing.
    EXPECT_EQ(host.component_registry->serialize_component(host.world, added, "table.cell").value_or(json())["col"], 2);
    EXPECT_TRUE(host.world.mapped_wire_id(added)) << "a new cell goes out under a wire id of this client";
  }

  // Null, a negative number and a fraction are all unusable as a position. Each still adds a row,
  // taking the count from 2 to 5.
  for (const json& position : {json(nullptr), json(-1), json(1.5)}) {
    rules.on_event(slots, "table_add_row", {{"table_id", table_id}, {"position", position}});
    host.flush_events();
  }
  EXPECT_EQ(meta(), (json{{"type", "table.meta"}, {"rows", 5}, {"cols", 3}}));
  for (const auto cell : cells) {
    EXPECT_LT(host.component_registry->serialize_component(host.world, cell, "table.cell").value_or(json())["row"], 2)
        << "a row with no usable position goes below the others";
  }
}

TEST(BoardOperations, MemberNamesBecomeAWorldResourceAndThePrefetchJobAnswersBoardFetched) {
  test::FixtureBoard board("b1");
  UiThreadSlots slots;
  test::register_board(slots, board);
  BoardInstance& instance = *slots.board_registry.at("b1");
  insert_host_resource(instance, {{"u1", "Аня"}});
  // The second call replaces the names instead of merging them, so "u1" must be gone afterwards.
  insert_host_resource(instance, {{"u2", "Борис"}});
  const auto* names = instance.engine->world.resources.get<BoardMemberNames>();
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->names, (std::map<std::string, std::string, std::less<>>{{"u2", "Борис"}}));

  SharedBoardState shared;
  // The fetch function is passed in and returns an empty source, so no service is needed. Calling
  // work() here does the job on the test's thread: it leaves the source in the shared state and
  // answers with a message.
  Job job = prefetch_board_job(shared, "b7", [](const std::string&, const auto&) -> std::expected<BoardSource, std::string> {
    return BoardSource{};
  });
  EXPECT_EQ(job.name, "prefetch_board");
  EXPECT_EQ(job.input("board_id"), "b7");
  const MessagePtr answer = job.work();
  EXPECT_TRUE(holds_alternative<msg::BoardFetched>(*answer));
  EXPECT_TRUE(shared.has_prefetched_source("b7"));
}

TEST(BoardOperations, PropertyWritersAddressEverySelectedIdThatStillNamesAnElement) {
  // Shared with the plugin, because the plugin itself is moved into the board and can no longer be
  // reached from here.
  auto calls = std::make_shared<std::vector<test::RecordingPlugin::Call>>();
  std::vector<std::unique_ptr<core::ElementPlugin>> extra;
  extra.push_back(std::make_unique<test::RecordingPlugin>("task-card", calls));
  test::FixtureBoard board("b1", std::move(extra));
  UiThreadSlots slots;
  auto& host = test::register_board(slots, board);
  set_active_board(slots, "b1");
  AppState state;
  state.panel.selection.emplace();
  std::vector<core::Entity> cards;
  for (int i = 0; i < 3; ++i) {
    cards.push_back(kavelo::test::spawn_box(host.world, 0, 0, 10, 10));
    state.panel.selection->push_back(item("task-card", json::object()));
    // Replaces the fixed id from item() with the card's wire id; otherwise the three records would
    // name the same element.
    state.panel.selection->back().id = host.world.wire_id(cards.back());
  }
  set_task_card_property(state, slots, {{"status", "done"}});
  // Three selected cards make one call with the entities in selection order, not a call per card.
  ASSERT_EQ(calls->size(), 1u);
  EXPECT_EQ((*calls)[0].entities, cards);
  EXPECT_EQ((*calls)[0].property, (json{{"status", "done"}}));

  // Neither id names an element, so nothing is left to address and the plugin is not called at
  // all.
  const std::uint64_t nothing[] = {77, 78};
  set_entities_property(slots, "task-card", nothing, {{"status", "x"}});
  EXPECT_EQ(calls->size(), 1u);
  state.panel.selection.reset();
  set_task_card_property(state, slots, {{"status", "y"}});
  EXPECT_EQ(calls->size(), 1u);
}

TEST(ColourHelpers, HexTexts) {
  // Leading # signs are optional and may repeat. Digits are read in pairs without expanding short
  // forms: "#abc" gives ab = 171 for red, and the lone c gives 0 for green. Pairs that are not hex
  // count as 0, and the fourth pair of "#FFFFFFAA" is ignored, so alpha stays 1.
  const struct {
    const char* text;
    float red, green, blue;
  } cases[] = {{"#ff8000", 1.0f, 128 / 255.0f, 0.0f}, {"ff8000", 1.0f, 128 / 255.0f, 0.0f}, {"##ff8000", 1.0f, 128 / 255.0f, 0.0f},
               {"#abc", 171 / 255.0f, 0.0f, 0.0f},    {"#zz0000", 0.0f, 0.0f, 0.0f},        {"#FFFFFFAA", 1.0f, 1.0f, 1.0f},
               {"", 0.0f, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    const auto color = parse_hex_color(c.text);
    EXPECT_FLOAT_EQ(color.r, c.red) << c.text;
    EXPECT_FLOAT_EQ(color.g, c.green) << c.text;
    EXPECT_FLOAT_EQ(color.b, c.blue) << c.text;
    EXPECT_EQ(color.a, 1.0f) << c.text;
  }
  // From offset 1 just one character is left, and a byte needs two, so the result is 0.
  EXPECT_EQ(hex_byte_at("ab", 1), 0);
  EXPECT_EQ(hex_byte_at("é1", 1), 0);  // not on character boundaries
}

TEST(InputHelpers, KeyNamesAndFittedSizes) {
  // The code names the physical key when there is one: the letter a on the Q key gives "KeyQ" with
  // key "a". Without it, a digit still yields "Digit7", but ж yields no code. An empty logical key
  // leaves both names empty even though the physical key is known.
  const struct {
    LogicalKey logical;
    PhysicalKey physical;
    const char* produced;
    const char* code;
    const char* key;
  } keys[] = {
      {LogicalKey::of(NamedKey::space), {}, " ", "Space", " "},
      {LogicalKey::of(NamedKey::escape), {}, "", "Escape", "Escape"},
      {LogicalKey::of(NamedKey::other), {}, "", "", ""},
      {LogicalKey::of(std::string("a")), {'Q'}, "a", "KeyQ", "a"},
      {LogicalKey::of(std::string("7")), {}, "", "Digit7", "7"},
      {LogicalKey::of(std::string("ж")), {}, "ж", "", "ж"},
      {LogicalKey{}, {'A'}, "a", "", ""},
  };
  for (const auto& k : keys) {
    EXPECT_EQ(key_event_names(k.logical, k.physical, k.produced), (std::pair<std::string, std::string>{k.code, k.key}))
        << k.code << "/" << k.key;
  }
  // The longer side is brought down to the limit and the ratio kept: 4000 by 1000 becomes 800 by
  // 200. Smaller sizes are not enlarged, and 10000 by 1 would shrink to a height of 0.08, so it is
  // held at 1.
  const struct {
    std::uint32_t w, h, limit, out_w, out_h;
  } sizes[] = {{4000, 1000, 800, 800, 200}, {100, 50, 800, 100, 50}, {10000, 1, 800, 800, 1}, {1000, 1000, 800, 800, 800}};
  for (const auto& s : sizes) EXPECT_EQ(fit_size_within(s.w, s.h, s.limit), (std::pair{s.out_w, s.out_h})) << s.w;
  EXPECT_EQ(pointer_button_codes(PointerButton::middle), (PointerButtonCode{1, 4}));
  EXPECT_EQ(pointer_button_codes(PointerButton::other), std::nullopt);
  // A value of the wrong type and a null object both give the fallback, but an empty string is a
  // real value and is returned.
  const json object = {{"name", 3}, {"title", ""}};
  EXPECT_EQ(json_opt_str_or(&object, "name", "x"), "x");
  EXPECT_EQ(json_opt_str_or(&object, "title", "x"), "");
  EXPECT_EQ(json_opt_str_or(nullptr, "title", "x"), "x");
}

}  // namespace
}  // namespace kavelo::app
