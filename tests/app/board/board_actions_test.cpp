/*
 * Tests the board actions by calling them on hand-built states and checking what they change in
 * the state and which task they return. A task is examined through its job's name and text inputs
 * and is not run, so these tests do no network or file work of their own. board_tab_state and
 * label_state build the starting states, FakeSaveDialog answers in place of the user, and
 * ToolBoard supplies a host whose tools record the settings they receive.
 */
#include "kavelo/app/board/board_actions.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/update/file_dialogs.hpp"
#include "kavelo/app/view/board_screen_rules.hpp"
#include "support/host_harness.hpp"

namespace kavelo::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A save dialog that answers with a fixed choice and remembers what it was asked.
class FakeSaveDialog final : public FileDialogs {
 public:
  // Both opening calls answer as if the user had cancelled; the export tests need just the saving
  // ones.
  std::optional<fs::path> open_file(const std::string&, const FileFilter&) override { return std::nullopt; }
  std::vector<fs::path> open_files(const std::string&, const FileFilter&) override { return {}; }
  std::optional<fs::path> save_file(const std::string& proposed_name, const FileFilter& filter) override {
    // An untitled request is recorded with an empty title, so the titles list also shows which of
    // the two calls was made.
    return save_file_titled("", proposed_name, filter);
  }
  std::optional<fs::path> save_file_titled(const std::string& title, const std::string& proposed_name,
                                           const FileFilter& filter) override {
    // The three lists grow together, so the same index in each describes the same request.
    titles.push_back(title);
    proposals.push_back(proposed_name);
    filters.push_back(filter);
    return answer;
  }

  // Left unset, it plays a user who cancels the dialog.
  std::optional<fs::path> answer;
  std::vector<std::string> titles;
  std::vector<std::string> proposals;
  std::vector<FileFilter> filters;
};

AppState board_tab_state(std::string title) {
  AppState state;
  state.session.api_base = "http://127.0.0.1:9/api/v1";
  state.session.asset_base = "https://assets.example";
  state.session.auth_token = "tok";
  state.session.tabs.push_back(OpenTab{"b-1", std::move(title)});
  // Tab 0 is Home, so the first board in the list has number 1.
  state.session.active_tab = 1;
  return state;
}

TEST(ExportAction, CancelChangesNothing) {
  AppState state = board_tab_state("План");
  // An older notice is in place so that the comparison below would catch a cancel that clears or
  // replaces it.
  state.board.save_notice = SaveNotice{SaveNoticeKind::Exported, "old.png"};
  FakeSaveDialog dialog;
  const AppState before = state;
  EXPECT_TRUE(start_board_export(state, dialog, "png", 2048).is_none());
  EXPECT_EQ(state, before);
  // Shows that the dialog did open, so the empty task comes from the cancel and not from an
  // earlier exit.
  EXPECT_EQ(dialog.titles, std::vector<std::string>{"Сохранить"});
}

TEST(ExportAction, HomeTabOpensNoDialog) {
  AppState state;
  FakeSaveDialog dialog;
  // With a path ready to be returned, the empty task cannot be put down to a cancelled dialog.
  dialog.answer = "/tmp/x.png";
  EXPECT_TRUE(start_board_export(state, dialog, "png", std::nullopt).is_none());
  EXPECT_TRUE(dialog.titles.empty());
  EXPECT_EQ(state.board.save_notice, std::nullopt);
}

// Each row gives a format and a board title with the file name, notice and size limit expected
// from them. Slashes, backslashes and control characters turn into underscores, and a blank title
// becomes "board". The unlisted format "webp" gets a PNG name and notice, yet the job still
// receives "webp" as its format.
TEST(ExportAction, NameNoticeAndTaskInputsPerFormat) {
  struct Case {
    const char* format;
    const char* title;
    const char* proposal;
    const char* notice;
    // Every row passes 2048 to the call, but the limit reaches the job for "jpeg" and "png" alone;
    // the others expect an empty text.
    const char* max_px;
  };
  const Case cases[] = {
      {"pdf", "План/2025", "План_2025.pdf", "Генерация PDF…", ""},
      {"jpeg", "Отчёт", "Отчёт.jpg", "Генерация JPG…", "2048"},
      {"png", " Доска ", "Доска.png", "Генерация PNG…", "2048"},  // the title is trimmed, as the tab shows it
      {"svg", "a\\b\tc\x7f", "a_b_c_.svg", "Генерация SVG…", ""},
      {"jpeg", "   ", "board.jpg", "Генерация JPG…", "2048"},
      {"webp", "x", "x.png", "Генерация PNG…", ""},
  };
  for (const Case& c : cases) {
    AppState state = board_tab_state(c.title);
    // Starting from a failure notice proves that the export replaces it with a progress notice
    // that is not an error.
    state.board.save_notice = SaveNotice{SaveNoticeKind::ExportFailed, {}};
    FakeSaveDialog dialog;
    dialog.answer = fs::path("/tmp/chosen") / c.proposal;
    const Task task = start_board_export(state, dialog, c.format, 2048);
    // This has to stop the test on failure, as the next line reads the first element. The format
    // streamed after a check names the failing row.
    ASSERT_EQ(dialog.proposals.size(), 1u) << c.format;
    EXPECT_EQ(dialog.proposals[0], c.proposal) << c.format;
    ASSERT_TRUE(state.board.save_notice) << c.format;
    EXPECT_EQ(save_notice_text(*state.board.save_notice), c.notice) << c.format;
    EXPECT_FALSE(is_error_notice(*state.board.save_notice)) << c.format;
    const Job* job = task.as_job();
    ASSERT_NE(job, nullptr) << c.format;
    EXPECT_EQ(job->name, "export_board_image");
    EXPECT_EQ(job->input("path"), dialog.answer->string()) << c.format;
    EXPECT_EQ(job->input("format"), std::optional<std::string>(c.format));
    EXPECT_EQ(job->input("board_id"), std::optional<std::string>("b-1"));
    EXPECT_EQ(job->input("max_px"), std::optional<std::string>(c.max_px)) << c.format;
  }
}

// Names are encoded by their UTF-8 bytes, so the seven Cyrillic letters become fourteen escapes. A
// slash turns into %2F and cannot add a path segment, and a percent sign turns into %25 and cannot
// pass for an escape. Letters, digits and the four marks in the last name stay as they are.
TEST(IconActions, UrlsEncodeEveryByteOfTheName) {
  EXPECT_EQ(icon_manifest_url("https://a.example", false), "https://a.example/assets/svg/manifest.json");
  EXPECT_EQ(icon_manifest_url("https://a.example", true), "https://a.example/assets/emoji/smiles/manifest.json");
  EXPECT_EQ(icon_svg_url("https://a", false, "arrow right"), "https://a/assets/svg/arrow%20right.svg");
  EXPECT_EQ(icon_svg_url("https://a", false, "стрелка"), "https://a/assets/svg/%D1%81%D1%82%D1%80%D0%B5%D0%BB%D0%BA%D0%B0.svg");
  EXPECT_EQ(icon_svg_url("https://a", true, "100%/x"), "https://a/assets/emoji/smiles/100%25%2Fx.svg");
  EXPECT_EQ(icon_svg_url("https://a", false, "A-z_0.9~"), "https://a/assets/svg/A-z_0.9~.svg");

  const AppState state = board_tab_state("t");
  // The job's address is built on the session's asset base and holds the encoded name, while its
  // "name" input keeps the plain one.
  const Task svg = load_icon_svg(state, false, "arrow right");
  ASSERT_NE(svg.as_job(), nullptr);
  EXPECT_EQ(svg.as_job()->input("url"), std::optional<std::string>("https://assets.example/assets/svg/arrow%20right.svg"));
  EXPECT_EQ(svg.as_job()->input("name"), std::optional<std::string>("arrow right"));
  const Task manifest = start_asset_manifest_fetch(state, true);
  ASSERT_NE(manifest.as_job(), nullptr);
  EXPECT_EQ(manifest.as_job()->name, "load_icon_manifest");
  // Job inputs are texts, so the flag travels as "true".
  EXPECT_EQ(manifest.as_job()->input("emoji"), std::optional<std::string>("true"));
}

TEST(MediaActions, PlayRequestReplacesThePendingPlaybackEvenWithoutASource) {
  AppState state = board_tab_state("t");
  // The earlier request has values that differ from the new ones, so anything carried over would
  // show up in the comparison.
  state.board.pending_playback = PendingPlayback{1, 5.0, 1.0F, 2.0F, true, Bytes{1, 2}, std::nullopt};
  const Task none = start_media_playback(state, 1000.0, 77, false, json{{"time", 3.5}, {"duration", "long"}});
  EXPECT_TRUE(none.is_none());
  // The new request takes over although no task starts. The second value is the passed 1000.0 plus
  // 700, the time 3.5 is kept, and the duration "long" is not a number and becomes 0.
  EXPECT_EQ(state.board.pending_playback, (PendingPlayback{77, 1700.0, 3.5F, 0.0F, false, std::nullopt, std::nullopt}));

  const Task audio = start_media_playback(state, 1000.0, 78, false, json{{"object_key", "k/a.mp3"}, {"duration", 9}});
  ASSERT_NE(audio.as_job(), nullptr);
  EXPECT_EQ(audio.as_job()->name, "load_audio_bytes");
  EXPECT_EQ(audio.as_job()->input("object_key"), std::optional<std::string>("k/a.mp3"));
  // The numeric duration 9 reaches the job as the text "9" and the pending request as 9.0.
  EXPECT_EQ(audio.as_job()->input("duration"), std::optional<std::string>("9"));
  EXPECT_EQ(state.board.pending_playback->duration, 9.0F);

  // The video flag selects a different job from the audio case above, here with a direct url as
  // the source.
  const Task video = start_media_playback(state, 1000.0, 79, true, json{{"url", "https://v/a.mp4"}});
  ASSERT_NE(video.as_job(), nullptr);
  EXPECT_EQ(video.as_job()->name, "resolve_video_source");
  EXPECT_TRUE(state.board.pending_playback->is_video);

  // On the Home tab even a usable url starts nothing.
  state.session.active_tab = 0;
  EXPECT_TRUE(prepare_video_playback(state, 79, json{{"url", "https://v/a.mp4"}}).is_none());
}

// A project with two statuses and two tags, a label menu open on `key`, and one selected card.
AppState label_state(std::optional<std::string> key, json card) {
  AppState state = board_tab_state("t");
  state.panel.task_project_id = "p-1";
  state.panel.task_statuses = {TaskLabel{"s1", "Новая", "#94A3B8"}, TaskLabel{"s2", "Готово", "#22C55E"}};
  state.panel.task_tags = {TaskLabel{"t1", "UI", "#0EA5E9"}, TaskLabel{"t2", "Бэкенд", "#F59E0B"}};
  // The key is the label's kind, a colon and the label's id, as in "status:s2"; without a value no
  // menu is open.
  state.panel.open_label_menu = std::move(key);
  SelectionItem selected;
  // The expected property changes below name this id as their target.
  selected.id = 501;
  selected.entity_type = "task-card";
  selected.ui = std::move(card);
  state.panel.selection = std::vector<SelectionItem>{selected};
  return state;
}

// An empty name means that the old one stays. The state keeps "Готово" and takes the new colour,
// while the job still receives the empty label as it was given.
TEST(TaskLabelAction, AnEmptyNameWithAColourChangesOnlyTheColour) {
  AppState state = label_state("status:s2", json{{"status", "s2"}});
  UiThreadSlots slots;
  const Task task = apply_task_label_change(state, slots, std::string(), std::string("#EF4444"));
  EXPECT_EQ(state.panel.task_statuses[1], (TaskLabel{"s2", "Готово", "#EF4444"}));
  const Job* job = task.as_job();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->name, "update_task_label");
  EXPECT_EQ(job->input("kind"), std::optional<std::string>("status"));
  EXPECT_EQ(job->input("id"), std::optional<std::string>("s2"));
  EXPECT_EQ(job->input("label"), std::optional<std::string>(""));
  EXPECT_EQ(job->input("color"), std::optional<std::string>("#EF4444"));
  // The flag tells a status from a tag. For a status the card gets its id, name and colour
  // together, taken from the updated label.
  EXPECT_EQ(label_change_on_card(state, true, state.panel.task_statuses[1]),
            (PropertyChange{"task-card", {501}, json{{"status", "s2"}, {"statusLabel", "Готово"}, {"statusColor", "#EF4444"}}}));
}

// The menu edits s1 while the card holds s2, so the project's list changes and a job starts, but
// there is nothing to change on the card.
TEST(TaskLabelAction, AStatusTheCardDoesNotUseLeavesTheCard) {
  AppState state = label_state("status:s1", json{{"status", "s2"}});
  UiThreadSlots slots;
  EXPECT_NE(apply_task_label_change(state, slots, std::string("Открыта"), std::nullopt).as_job(), nullptr);
  EXPECT_EQ(state.panel.task_statuses[0].label, "Открыта");
  EXPECT_EQ(label_change_on_card(state, true, state.panel.task_statuses[0]), std::nullopt);
}

TEST(TaskLabelAction, ATagOnTheCardRewritesTheWholeTagsInOrder) {
  // The card lists its tags in another order than the project and includes x9, which the project
  // does not have, so reordering or dropping a tag would be noticed.
  const json card{{"tags", json::array({json{{"id", "t2"}, {"label", "Бэкенд"}, {"color", "#F59E0B"}},
                                        json{{"id", "x9"}, {"label", "Чужой"}},
                                        json{{"id", "t1"}, {"label", "UI"}, {"color", "#0EA5E9"}}})}};
  AppState state = label_state("tag:t1", card);
  UiThreadSlots slots;
  const Task task = apply_task_label_change(state, slots, std::string("Интерфейс"), std::string("#8B5CF6"));
  EXPECT_EQ(task.as_job()->input("kind"), std::optional<std::string>("tag"));
  EXPECT_EQ(state.panel.task_tags[0], (TaskLabel{"t1", "Интерфейс", "#8B5CF6"}));
  // The whole array is sent, with t2 unchanged and t1 renamed in its place. The foreign x9 keeps
  // its name and, having had no colour on the card, gets #64748B.
  const json expected_tags = json::array({json{{"id", "t2"}, {"label", "Бэкенд"}, {"color", "#F59E0B"}},
                                          json{{"id", "x9"}, {"label", "Чужой"}, {"color", "#64748B"}},
                                          json{{"id", "t1"}, {"label", "Интерфейс"}, {"color", "#8B5CF6"}}});
  EXPECT_EQ(label_change_on_card(state, false, state.panel.task_tags[0]),
            (PropertyChange{"task-card", {501}, json{{"tags", expected_tags}}}));
}

// Each row lacks one thing the change needs: an open menu, a key with a colon, a project, or a new
// name or colour. The state must then stay exactly as it was, so a refused change leaves no
// half-edited label.
TEST(TaskLabelAction, MissingInputsStartNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> key;
    bool project;
    std::optional<std::string> label;
    std::optional<std::string> color;
  };
  const Case cases[] = {
      {"no label menu", std::nullopt, true, "x", std::nullopt},
      {"no colon", "status", true, "x", std::nullopt},
      {"no project", "status:s1", false, "x", std::nullopt},
      {"neither name nor colour", "status:s1", true, "", std::nullopt},
  };
  for (const Case& c : cases) {
    AppState state = label_state(c.key, json::object());
    // label_state fills in a project, so the row without one has to remove it again.
    if (!c.project) state.panel.task_project_id.reset();
    const AppState before = state;
    UiThreadSlots slots;
    EXPECT_TRUE(apply_task_label_change(state, slots, c.label, c.color).is_none()) << c.name;
    EXPECT_EQ(state, before) << c.name;
  }
  // Loading the card data depends on the board id kept in the panel: without it there is no task,
  // and setting it is enough even though this state has no tab added.
  AppState no_meta;
  EXPECT_TRUE(load_task_card_meta(no_meta).is_none());
  no_meta.panel.task_meta_board_id = "b-1";
  EXPECT_EQ(load_task_card_meta(no_meta).as_job()->input("board_id"), std::optional<std::string>("b-1"));
}

TEST(VotingAction, HomeTabStartsNothing) {
  AppState state = board_tab_state("t");
  const Task task = send_voting_participation(state, "joined");
  ASSERT_NE(task.as_job(), nullptr);
  EXPECT_EQ(task.as_job()->input("status"), std::optional<std::string>("joined"));
  // The same state gave a job a moment ago, so the active tab is what makes the difference.
  state.session.active_tab = 0;
  EXPECT_TRUE(send_voting_participation(state, "declined").is_none());
}

// A board whose host has scripted sticker and icon tools.
struct ToolBoard {
  // The options are built while the harness is being initialised, and this also fills the tools
  // map.
  ToolBoard() : harness(options(tools)) {
    auto instance = std::make_unique<BoardInstance>("b-1");
    instance->engine = std::move(harness.host);
    instance->board_runtime = std::make_unique<boost::asio::io_context>();
    // The plain pointer stays valid after the instance moves into the registry, because moving a
    // unique_ptr does not move the object it owns.
    host = instance->engine.get();
    slots.board_registry.emplace("b-1", std::move(instance));
    // The sticker action gets just the state and the slots, so the board has to be registered
    // there and made active to be found.
    set_active_board(slots, "b-1");
  }
  static kavelo::test::TestHostOptions options(std::map<std::string, kavelo::test::ScriptedTool*>& tools) {
    kavelo::test::TestHostOptions built;
    for (const char* id : {"sticker", "sticker-stack"}) {
      auto tool = std::make_unique<kavelo::test::ScriptedTool>(id);
      // The address is taken before ownership passes to the options, so the tests can still read
      // the settings the tool received.
      tools[id] = tool.get();
      built.extra_tools.push_back(std::move(tool));
    }
    return built;
  }

  // Must be declared before the harness, whose initialiser writes into it; members are built in
  // declaration order. The pointers are borrowed, not owned.
  std::map<std::string, kavelo::test::ScriptedTool*> tools;
  kavelo::test::TestHost harness;
  // Borrowed from the board instance that the slots own.
  quillmere::renderer::Host* host = nullptr;
  UiThreadSlots slots;
};

TEST(StickerAction, StackModeActivatesTheStackToolWithEmptyAuthors) {
  ToolBoard board;
  AppState state;
  state.tool_presets.sticker_color = "#ffd6e0";
  activate_sticker_tool(state, board.slots);
  // The state names no user, so both author fields are expected as empty texts rather than left
  // out.
  const json expected{{"color", "#ffd6e0"}, {"authorUserId", ""}, {"authorDisplayName", ""}};
  // Stops the test before back() is called on an empty list.
  ASSERT_FALSE(board.tools["sticker"]->settings.empty());
  EXPECT_EQ(board.tools["sticker"]->settings.back(), expected);
  // Nothing but this flag changes between the two calls, so it alone moves the same settings to
  // the stack tool.
  state.tool_presets.sticker_stack_mode = true;
  activate_sticker_tool(state, board.slots);
  ASSERT_FALSE(board.tools["sticker-stack"]->settings.empty());
  EXPECT_EQ(board.tools["sticker-stack"]->settings.back(), expected);
}

}  // namespace
}  // namespace kavelo::app
