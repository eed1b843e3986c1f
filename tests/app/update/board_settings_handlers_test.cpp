/*
 * Checks what the messages from a board's panels do: committing a title, picking and focusing
 * elements, changing board settings and exporting an image. Most tests run on the shared panel
 * fixture, while the settings tests use their own, with recording renderers that show which
 * settings arrive. The export handlers are judged by the notice, the proposed file name and the
 * job they return, and a finished export is played by sending its result message by hand. The last
 * test runs the export job itself against the local service and looks at the written file.
 */
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/update/panel_fixture.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/service/action_jobs.hpp"
#include "kavelo/app/service/rest_transport.hpp"
#include "kavelo/app/tasks/timer_tasks.hpp"
#include "kavelo/app/view/board_screen_rules.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "local_service/service_fixture.hpp"
#include "support/log_capture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/text/system/text_privacy.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"

namespace kavelo::app::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The text the board's notice shows; none without a notice.
std::optional<std::string> export_notice(const AppState& state) {
  // The state keeps the notice as a value and its text is made on demand, so tests compare the
  // wording the board screen rules produce.
  if (!state.board.save_notice) return std::nullopt;
  return save_notice_text(*state.board.save_notice);
}

// ---- Title ----

TEST_F(PanelTest, ACommittedTitleIsTrimmedAndSentOnlyWhenItChanged) {
  struct Row {
    const char* typed;
    bool signed_in;
    const char* title;
    bool pushed;
  };
  // The rows build on each other: the title left by one is the old title of the next. It stays
  // "План" for two rows, becomes "Ретро" locally, and then "Итоги" is both stored and sent.
  const Row rows[] = {
      {"   ", true, "План", false},             // blank keeps the old title
      {" План ", true, "План", false},          // unchanged sends nothing
      {" Ретро ", false, "Ретро", false},       // signed out: local only
      {"Итоги", true, "Итоги", true},
  };
  for (const Row& row : rows) {
    // Having a token is what counts as signed in here.
    state.session.auth_token = row.signed_in ? std::optional<std::string>("t") : std::nullopt;
    state.board.title_editing = true;
    state.board.title_input = row.typed;
    const Task task = send<msg::CommitTitleEdit>();
    EXPECT_FALSE(state.board.title_editing) << row.typed;
    EXPECT_EQ(state.session.tabs[1].title, row.title) << row.typed;
    EXPECT_EQ(job_names(task), row.pushed ? std::vector<std::string>{"push_board_title"} : std::vector<std::string>{})
        << row.typed;
  }
  EXPECT_EQ(dispatcher.slots().board_titles->at("b1"), "Итоги");
  // The first tab is the home tab. Committing there starts no job and leaves its title empty, even
  // with text in the field.
  state.session.active_tab = 0;
  state.board.title_input = "Дом";
  EXPECT_TRUE(send<msg::CommitTitleEdit>().is_none());
  EXPECT_EQ(state.session.tabs[0].title, "");
}

// ---- Elements list ----

TEST_F(PanelTest, SelectingARowSelectsItsElementAndAnUnknownIdClearsTheSelection) {
  send<msg::SelectElement>(second.to_bits());
  EXPECT_EQ(host->selected_entities(), std::vector<core::Entity>{second});
  // No element has this id. The selection is cleared instead of staying on the element chosen
  // before.
  send<msg::SelectElement>(std::uint64_t{0xdead'beef'0000});
  EXPECT_TRUE(host->selected_entities().empty());
}

TEST_F(PanelTest, FocusingAGroupMeasuresItOnceAndFramesIt) {
  // The group goes straight into the world without a bounding box, so focusing it has to work one
  // out from its members.
  const core::Entity group = host->world.world.spawn();
  host->world.world.insert(group, core::Transform{});
  host->world.world.insert(group, core::Group{});
  host->world.world.insert(group, core::GroupMembers{{first, second}});
  state.board.side_panel = "entities";
  {
    // The capture lives only in this block, so the second focus below is judged by its own log
    // lines.
    kavelo::testing::LogCapture log;
    send<msg::FocusElement>(group.to_bits());
    // The line must match in full and appear exactly once; a second match would mean the group was
    // measured twice.
    const std::string line = fmt::format(" host.ensure_group_bounds entity={} inserted_bounds=true", group.to_bits());
    EXPECT_EQ(std::ranges::count(log.messages(), line), 1);
  }
  const auto bounds = host->world.get<core::BoundingBox>(group);
  ASSERT_TRUE(bounds);
  // The members reach x 50, and their middle is x 25, y 5, which is where the view is sent below.
  EXPECT_FLOAT_EQ(bounds->max.x, 50.0F);
  EXPECT_FALSE(state.board.side_panel);
  EXPECT_FLOAT_EQ(host->view().animation().animation.to_x, 25.0F) << "the view flies to the members' middle";
  EXPECT_FLOAT_EQ(host->view().animation().animation.to_y, 5.0F);
  {
    kavelo::testing::LogCapture log;
    send<msg::FocusElement>(group.to_bits());
    // The first focus stored the bounds on the group, so the second finds them and measures
    // nothing.
    EXPECT_TRUE(std::ranges::none_of(log.lines(), [](const std::string& l) { return l.find("ensure_group_bounds") != std::string::npos; }));
  }
}

TEST_F(PanelTest, FocusingAMissingElementOnlyClosesThePanel) {
  state.board.side_panel = "entities";
  // A copy taken before the message, so the view's target afterwards can be compared with it.
  const core::View before = host->view().animation();
  send<msg::FocusElement>(std::uint64_t{0xdead'beef'0000});
  EXPECT_FALSE(state.board.side_panel);
  EXPECT_EQ(host->view().animation().animation.to_x, before.animation.to_x);
  EXPECT_EQ(host->view().animation().animation.to_zoom, before.animation.to_zoom);
}

// ---- Settings ----

// Records the settings each renderer of the name is configured with.
class SettingsRecorder final : public quillmere::renderer::ElementRenderer {
 public:
  SettingsRecorder(std::string name, std::shared_ptr<std::vector<json>> seen) : name_(std::move(name)), seen_(std::move(seen)) {}
  std::string_view name() const override { return name_; }
  // Keeps every configuration in order, so back() is the latest and the size tells how many
  // arrived.
  void configure(const json& settings) override { seen_->push_back(settings); }
  std::span<const core::TypeId> watched_components() const override { return {}; }

 private:
  std::string name_;
  // Shared with the fixture, because the renderer itself is moved into the host and is out of the
  // test's reach.
  std::shared_ptr<std::vector<json>> seen_;
};

// Holds a board "b1" with two recording renderers, named "grid" and "sticker" after the settings
// they should get. The dispatcher's rules are left as they are unless a test replaces them.
class BoardSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state.session.tabs = {OpenTab{}, OpenTab{"b1", "План"}};
    state.session.active_tab = 1;
    auto options = kept_json_options();
    options.renderers.push_back(std::make_unique<SettingsRecorder>("grid", grid));
    options.renderers.push_back(std::make_unique<SettingsRecorder>("sticker", sticker));
    harness.emplace(std::move(options));
    auto instance = std::make_unique<BoardInstance>("b1");
    instance->engine = std::move(harness->host);
    instance->board_runtime = std::make_unique<boost::asio::io_context>();
    // Taken after the host has moved into the instance. The pointer owns nothing and is good until
    // TearDown clears the registry.
    host = instance->engine.get();
    dispatcher.slots().board_registry.emplace("b1", std::move(instance));
    dispatcher.slots().active_board_id = "b1";
  }
  // Members are destroyed in reverse order, so the harness would go before the dispatcher that
  // holds the board. The board is dropped here first, while the harness its host came from still
  // exists.
  void TearDown() override {
    dispatcher.slots().active_board_id.reset();
    dispatcher.slots().board_registry.clear();
  }
  // Returns the task without running its jobs, so a test can look at them or run their work by
  // hand.
  template <typename Variant, typename... Args>
  Task send(Args&&... args) {
    MessagePtr message = make_message<Variant>(std::forward<Args>(args)...);
    return dispatcher.update(state, std::move(*message));
  }

  quillmere::utils::ManualClock clock{1'700'000'000'000};
  NoDialogs dialogs;
  Dispatcher dispatcher{clock, dialogs};
  AppState state;
  std::shared_ptr<std::vector<json>> grid = std::make_shared<std::vector<json>>();
  std::shared_ptr<std::vector<json>> sticker = std::make_shared<std::vector<json>>();
  std::optional<kavelo::test::TestHost> harness;
  quillmere::renderer::Host* host = nullptr;
};

TEST_F(BoardSettingsTest, TheSettingsReachTheBoardsPluginsAndRenderers) {
  send<msg::SetGridType>(std::string("dots"));
  EXPECT_EQ(state.board.grid_type, "dots");
  ASSERT_EQ(grid->size(), 1u);
  EXPECT_EQ(grid->back(), (json{{"gridType", "dots"}}));

  send<msg::SetBackgroundColor>(std::uint8_t{0}, std::uint8_t{128}, std::uint8_t{255});
  EXPECT_EQ(state.board.background_color, (std::array<std::uint8_t, 3>{0, 128, 255}));
  ASSERT_EQ(grid->size(), 2u);
  // Refers into the recorded list, so it must not be used after another configuration is recorded,
  // which may move the entries.
  const json& colour = grid->back()["backgroundColor"];
  EXPECT_EQ(colour["r"].get<double>(), 0.0);
  // The byte 128 becomes 128 / 255, about 0.502, rounded to float and widened again. The expected
  // value takes the same steps, because the plain double quotient differs in its last digits.
  EXPECT_EQ(colour["g"].get<double>(), static_cast<double>(static_cast<float>(128.0 / 255.0)))
      << std::setprecision(17) << colour["g"].get<double>();
  EXPECT_EQ(colour["b"].get<double>(), 1.0);
  EXPECT_EQ(colour["a"].get<double>(), 1.0);
  // The cast gives null for any other kind of context, and the check below stops the test before
  // it is used.
  const auto* context = dynamic_cast<const quillmere::renderer::HeadlessRenderContext*>(host->runtime.render_context.get());
  ASSERT_TRUE(context);
  // Index 1 is the green channel, so the colour reached the drawing context as well as the grid
  // renderer.
  EXPECT_EQ(context->clear_color()[1], static_cast<double>(static_cast<float>(128.0 / 255.0)));

  send<msg::ToggleStickerAuthors>();
  EXPECT_TRUE(state.board.show_sticker_authors);
  EXPECT_EQ(sticker->back(), (json{{"showAuthors", true}}));

  // Switched on and off again. The privacy resource stays in the world in its disabled form and is
  // not removed, so it must still be found below.
  send<msg::TogglePrivacyMode>();
  send<msg::TogglePrivacyMode>();
  EXPECT_FALSE(state.board.privacy_mode);
  const auto privacy = host->world.resources.get<quillmere::plugins::text::TextPrivacy>();
  ASSERT_TRUE(privacy);
  EXPECT_FALSE(privacy->enabled) << "the second toggle replaced the first";
  EXPECT_EQ(privacy->text, "");
}

// A toy kind whose rules follow the board's settings is told each change with its value, beside the
// built-in kinds that follow them.
TEST_F(BoardSettingsTest, AToyKindFollowsTheSettingsItsRulesAskFor) {
  std::vector<std::pair<BoardSetting, json>> told;
  ElementKindRules toy;
  toy.kind = "toy-dial";
  // Writes into a local of this test, so the rules may only be called while the test is running.
  toy.on_board_setting = [&told](quillmere::renderer::Host&, BoardSetting setting, const json& value) {
    told.emplace_back(setting, value);
  };
  // The toy is added to the built-in kinds. With the toy alone, the grid and sticker renderers
  // would no longer be told.
  std::vector<ElementKindRules> kinds = builtin_kind_rules();
  kinds.push_back(std::move(toy));
  dispatcher.slots().element_rules = std::make_shared<const ElementRules>(std::move(kinds));

  send<msg::SetGridType>(std::string("dots"));
  send<msg::SetBackgroundColor>(std::uint8_t{255}, std::uint8_t{0}, std::uint8_t{0});
  send<msg::ToggleStickerAuthors>();
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[0], (std::pair{BoardSetting::GridType, json("dots")}));
  // Full red: 255 becomes 1.0, the zeros stay 0.0, and alpha is added as 1.0.
  EXPECT_EQ(told[1], (std::pair{BoardSetting::BackgroundColor, json{{"a", 1.0}, {"b", 0.0}, {"g", 0.0}, {"r", 1.0}}}));
  EXPECT_EQ(told[2], (std::pair{BoardSetting::ShowAuthors, json(true)}));
  EXPECT_EQ(grid->size(), 2u) << "the grid follows its own two";
  // The grid type and the colour went to the grid, and the author switch to the stickers.
  EXPECT_EQ(sticker->size(), 1u);
}

TEST_F(BoardSettingsTest, OnTheHomeTabOnlyTheRememberedValuesChange) {
  // The board stays registered and only stops being active, so its recorders and world can still
  // be read to show that nothing arrived.
  dispatcher.slots().active_board_id.reset();
  send<msg::SetGridType>(std::string("none"));
  send<msg::SetBackgroundColor>(std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3});
  send<msg::TogglePrivacyMode>();
  EXPECT_EQ(state.board.grid_type, "none");
  EXPECT_EQ(state.board.background_color, (std::array<std::uint8_t, 3>{1, 2, 3}));
  EXPECT_TRUE(state.board.privacy_mode);
  EXPECT_TRUE(grid->empty());
  // With no active board the privacy resource is never created, although the flag in the state has
  // changed.
  EXPECT_FALSE(host->world.resources.get<quillmere::plugins::text::TextPrivacy>());
}

// ---- Image export ----

TEST_F(PanelTest, AnExportShowsItsProgressThenTheSavedNameForFourSeconds) {
  dialogs.answer = fs::path("/somewhere/plan.png");
  state.board.side_panel = "settings";
  state.board.export_max_px = 2048;
  // The job is returned but not run, so the notice still shows progress until the result is sent
  // by hand.
  const Task started = send<msg::ExportPng>();
  EXPECT_EQ(job_names(started), std::vector<std::string>{"export_board_image"});
  EXPECT_EQ(dialogs.proposed.back(), "План.png");
  EXPECT_EQ(export_notice(state), "Генерация PNG…");
  EXPECT_FALSE(state.board.side_panel);

  const Task expiry = send<msg::ImageExported>(Outcome<std::string>(std::string("/somewhere/plan.png")));
  EXPECT_EQ(export_notice(state), "Сохранено: plan.png");
  ASSERT_TRUE(state.board.save_notice);
  EXPECT_FALSE(is_error_notice(*state.board.save_notice));
  ASSERT_EQ(expiry.jobs().size(), 1u);
  EXPECT_EQ(expiry.jobs()[0]->name, "expire_save_notice");
  // The success notice is taken down by a delayed job of four seconds, not by a check of the
  // clock.
  EXPECT_EQ(expiry.jobs()[0]->delay, std::chrono::milliseconds{4000});

  // A second export finishing 3 s later is cleared by the first one's timer.
  clock.advance(std::chrono::seconds{3});
  send<msg::ImageExported>(Outcome<std::string>(std::string("/elsewhere/second.png")));
  EXPECT_EQ(export_notice(state), "Сохранено: second.png");
  // Runs the timer's work at once, without its delay. The message it makes does not say which
  // export it belongs to, so the second notice, shown at 3 s, goes when the first timer ends at 4
  // s.
  MessagePtr first_expired = expiry.jobs()[0]->work();
  dispatcher.update(state, std::move(*first_expired));
  EXPECT_FALSE(state.board.save_notice);
}

TEST_F(PanelTest, AFailedExportStaysUntilClosed) {
  kavelo::testing::LogCapture log;
  const Task none = send<msg::ImageExported>(Outcome<std::string>(std::unexpected(std::string("write failed: No such file"))));
  // No job means no timer, which is why the error stays on the screen.
  EXPECT_TRUE(none.is_none());
  EXPECT_EQ(export_notice(state), "Ошибка экспорта");
  ASSERT_TRUE(state.board.save_notice);
  EXPECT_TRUE(is_error_notice(*state.board.save_notice));
  EXPECT_EQ(log.lines().back(), "warning kavelo::update: export failed: write failed: No such file");
  // The expiry message clears an error notice too when it is sent; a failure just never schedules
  // it.
  send<msg::SaveNoticeExpired>();
  EXPECT_FALSE(state.board.save_notice);
}

TEST_F(PanelTest, OnlyRasterExportsCarryThePixelLimit) {
  dialogs.answer = fs::path("/tmp/board.out");
  state.board.export_max_px = 2048;
  struct Row {
    // Each export has its own message type, so the table holds a function that sends it instead of
    // a value.
    std::function<Task(PanelTest&)> start;
    const char* notice;
    bool limited;
  };
  const Row rows[] = {
      {[](PanelTest& t) { return t.send<msg::ExportPng>(); }, "Генерация PNG…", true},
      {[](PanelTest& t) { return t.send<msg::ExportJpeg>(); }, "Генерация JPG…", true},
      {[](PanelTest& t) { return t.send<msg::ExportSvg>(); }, "Генерация SVG…", false},
      {[](PanelTest& t) { return t.send<msg::ExportPdf>(); }, "Генерация PDF…", false},
  };
  for (const Row& row : rows) {
    const Task task = row.start(*this);
    ASSERT_EQ(task.jobs().size(), 1u) << row.notice;
    const auto& inputs = task.jobs()[0]->inputs;
    // The input is listed for all four formats. Without a limit its value is empty text, so the
    // search must succeed even for SVG and PDF.
    const auto limit = std::ranges::find(inputs, std::string("max_px"), &JobInput::name);
    ASSERT_NE(limit, inputs.end());
    EXPECT_EQ(limit->value, row.limited ? "2048" : "") << row.notice;
    EXPECT_EQ(export_notice(state), row.notice);
  }
  // The outer spaces are trimmed and the slash becomes an underscore, which gives "Итоги_Q1".
  state.session.tabs[1].title = "  Итоги/Q1 ";
  send<msg::ExportSvg>();
  EXPECT_EQ(dialogs.proposed.back(), "Итоги_Q1.svg") << "the trimmed title names a file, never a folder";
  // Nothing is left of this title after trimming, so the name falls back to "board".
  state.session.tabs[1].title = " ";
  send<msg::ExportPdf>();
  EXPECT_EQ(dialogs.proposed.back(), "board.pdf");
  // No answer stands for a cancelled dialog. The old notice is cleared as well, so that one set by
  // mistake would be seen.
  dialogs.answer.reset();
  state.board.save_notice.reset();
  EXPECT_TRUE(send<msg::ExportPng>().is_none()) << "a cancelled dialog starts nothing";
  EXPECT_FALSE(state.board.save_notice);
}

// The export task against the local service.
class ImageExportServiceTest : public kavelo::testing::ServiceTest {};

TEST_F(ImageExportServiceTest, TheTaskAsksForTheLimitAndWritesTheAnswer) {
  // The base address ends in a slash, and the joined path must not contain two in a row.
  EXPECT_EQ(export_image_url("http://x/api/v1/", "b", "png", 2048), "http://x/api/v1/boards/b/export/image?format=png&max_px=2048");
  // The process id keeps test runs at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("kavelo-export-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path target = folder / "plan.png";
  Job job = export_board_image_task(service->api_base(), owner_token, "demo-welcome", target, "png", 2048,
                                    rest_transport(service->api_base()));
  // Runs the job's work directly, without a dispatcher, and the result comes back as the message
  // it would send.
  MessagePtr answer = job.work();
  // Refers into the answer, so the message must stay alive while the result is read.
  const auto& written = get<msg::ImageExported>(*answer).result;
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, target.string());
  EXPECT_TRUE(fs::file_size(target) > 0u);
  EXPECT_TRUE(service->requests().back().query.ends_with("&max_px=2048")) << service->requests().back().query;

  // Makes the service answer the export with success and no content.
  kavelo::local_service::ForcedAnswer empty;
  empty.status = 200;
  empty.body = "";
  ASSERT_TRUE(service->force("GET /boards/{id}/export/image", empty));
  // Writes to the same target, which already holds an image, so a size of 0 also shows that the
  // old content was replaced.
  MessagePtr emptied = export_board_image_task(service->api_base(), owner_token, "demo-welcome", target, "svg",
                                               std::nullopt, rest_transport(service->api_base()))
                           .work();
  ASSERT_TRUE(get<msg::ImageExported>(*emptied).result);
  EXPECT_EQ(fs::file_size(target), 0u) << "an empty answer writes an empty file";

  // The folder "no" does not exist and the task does not create it, so the failure comes from
  // writing the file and arrives as an error in the result.
  Job missing = export_board_image_task(service->api_base(), owner_token, "demo-welcome", folder / "no" / "x.png", "png",
                                        std::nullopt, rest_transport(service->api_base()));
  MessagePtr failed = missing.work();
  const auto& failure = get<msg::ImageExported>(*failed).result;
  ASSERT_FALSE(failure);
  EXPECT_TRUE(failure.error().starts_with("write failed: ")) << failure.error();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kavelo::app::test
