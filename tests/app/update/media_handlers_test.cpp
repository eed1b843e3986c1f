// Media import from the tool palette: the kind's dialog, the refusals before anything is read, the upload
// on the board's workers, and the element's settings reaching the board's tool through the frame step.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stb_image_write.h>

#include "kavelo/app/board/board_host_frame.hpp"
#include "kavelo/app/board/board_host_tasks.hpp"
#include "kavelo/app/board/board_loader.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/media_upload.hpp"
#include "kavelo/app/update/dispatcher.hpp"
#include "kavelo/app/update/file_dialogs.hpp"
#include "local_service/service_fixture.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"
#include "support/host_harness.hpp"
#include "support/log_capture.hpp"
#include "local_service/wire_client.hpp"
#include "support/eventually.hpp"
#include "support/test_folder.hpp"

namespace kavelo::app {
namespace {

namespace fs = std::filesystem;
namespace gpu = quillmere::gpu;
using nlohmann::json;

// Serves as the registry key, as the active board's id and as part of the upload paths, so it has
// to name a board that the service fixture really serves.
constexpr std::string_view board_id = "demo-welcome";
// Compared as a whole log line, after the "warning kavelo::board: " prefix, so a change of wording
// in the handler has to be made here too.
constexpr std::string_view skipped = "media upload skipped: no REST connection (open a server board)";

// Uploads finish on worker threads, so the tests poll for their effects, for up to 20 seconds,
// instead of expecting them right after the pick.
bool eventually(const std::function<bool()>& done) { return kavelo::test::eventually(done, std::chrono::seconds(20)); }

// Write callback for the PNG encoder: the context is the output string. Appending gives the right
// result however many pieces the data comes in.
void append_bytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::string png_of(int width, int height) {
  // Three bytes per pixel, which matches the component count and the row stride of width * 3
  // below. The cast comes first so that the whole product is computed as size_t; 300 by 5000 needs
  // 4,500,000 bytes.
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3, 0x80);
  std::string png;
  stbi_write_png_to_func(&append_bytes, &png, width, height, 3, pixels.data(), width * 3);
  return png;
}

// Answers every open dialog with one path (or none) and remembers what it was asked.
class PickingDialogs final : public FileDialogs {
 public:
  std::optional<fs::path> open_file(const std::string& title, const FileFilter& filter) override {
    asked.emplace_back(title, filter);
    return answer;
  }
  // The other two dialogs answer as if cancelled and record nothing, so the length of `asked`
  // counts open_file calls alone.
  std::vector<fs::path> open_files(const std::string&, const FileFilter&) override { return {}; }
  std::optional<fs::path> save_file(const std::string&, const FileFilter&) override { return std::nullopt; }

  std::optional<fs::path> answer;
  std::vector<std::pair<std::string, FileFilter>> asked;
};

class MediaImportTest : public kavelo::testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    folder_ = kavelo::testing::temp_folder_for_test("kavelo-import-");
    fs::create_directories(folder_);
    // Both values differ from what pick() expects afterwards, so its checks prove that the handler
    // changed them.
    state.board.current_tool = "shape";
    state.board.open_tool_menu = "media";
    // The shared state does not belong to the fixture, so a count left by another test would
    // otherwise carry over into this one.
    shared_board_state().upload_count = 0;
  }
  void TearDown() override {
    // Boards are dropped while the clock, the dispatcher and the service still exist, and before
    // the folder holding the picked files is deleted.
    dispatcher.slots().board_registry.clear();
    fs::remove_all(folder_);
  }

  fs::path write(const std::string& name, std::string_view bytes) {
    const fs::path path = folder_ / name;
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the path is returned. Binary mode keeps them unchanged.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // A board as the loader leaves a served one (or, without `served`, one read from a snapshot file).
  BoardInstance& open_board(bool served) {
    auto board = std::make_unique<BoardInstance>(std::string(board_id));
    // A served board differs by three things: the service address with its token, the channel for
    // spawn requests, and the upload workers. Without them the pick must stop before its dialog.
    if (served) {
      board->service = BoardServiceAccess{service->api_base(), owner_token};
      auto [tx, rx] = quillmere::client::make_channel<SpawnRequest>();
      board->spawn_tx = std::move(tx);
      board->spawn_rx = std::move(rx);
      board->upload_workers = std::make_unique<BoardUploadWorkers>();
    }
    // Taken before the move into the registry; it stays valid until this board's entry is replaced
    // or cleared.
    BoardInstance& placed = *board;
    dispatcher.slots().board_registry[std::string(board_id)] = std::move(board);
    set_active_board(dispatcher.slots(), std::string(board_id));
    return placed;
  }

  void pick(std::string kind) {
    MessagePtr message = make_message<msg::MediaKindPicked>(std::move(kind));
    const Task task = dispatcher.update(state, std::move(*message));
    // The task is empty even when an upload starts, because that work goes to the board's own
    // workers and not through the returned task.
    EXPECT_TRUE(task.is_none());
    // Every outcome leaves the pointer tool and no flyout.
    EXPECT_EQ(state.board.current_tool, "select");
    EXPECT_FALSE(state.board.open_tool_menu.has_value());
  }

  // Picks the uploads out of everything the service recorded, by method and path, in the order the
  // service lists them.
  std::vector<local_service::RecordedRequest> uploads() const {
    std::vector<local_service::RecordedRequest> found;
    for (auto& request : service->requests()) {
      if (request.method == "POST" && request.path.starts_with("/api/v1/boards/")) found.push_back(request);
    }
    return found;
  }

  quillmere::utils::ManualClock clock{1'700'000'000'000};
  PickingDialogs dialogs;
  // Declared after the clock and the dialogs because it is built from them, and members are
  // initialised in declaration order and destroyed in reverse.
  Dispatcher dispatcher{clock, dialogs};
  AppState state;
  fs::path folder_;
};

TEST_F(MediaImportTest, WithoutAServedBoardTheDialogNeverOpens) {
  // The first pass has no board at all; the second has an active one without service access. Both
  // must give the same single warning.
  for (const bool with_file_board : {false, true}) {
    testing::LogCapture log("warn");
    if (with_file_board) open_board(false);
    pick("image");
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"warning kavelo::board: " + std::string(skipped)}) << with_file_board;
    // Moves the tool away from "select", so that the next pass proves the handler sets it again.
    state.board.current_tool = "pen";
  }
}

TEST_F(MediaImportTest, EachKindOpensItsDialogAndACancelDoesNothing) {
  open_board(true);
  testing::LogCapture log("info");
  // `answer` is never set in this test, so each dialog returns nothing, which is how a cancel
  // looks to the handler.
  for (const std::string kind : {"image", "audio", "video", "pdf", "file"}) pick(kind);
  // A kind the handler does not know opens no dialog, which is why five requests are expected
  // after six picks.
  pick("sticker");
  ASSERT_EQ(dialogs.asked.size(), 5u);
  EXPECT_EQ(dialogs.asked[0].first, "Выберите изображение");
  EXPECT_EQ(dialogs.asked[0].second, (FileFilter{"Изображения", {"png", "jpg", "jpeg", "gif"}}));
  EXPECT_EQ(dialogs.asked[1].first, "Выберите аудио");
  EXPECT_EQ(dialogs.asked[1].second, (FileFilter{"Аудио", {"mp3", "wav", "ogg", "m4a", "aac"}}));
  EXPECT_EQ(dialogs.asked[2].first, "Выберите видео");
  EXPECT_EQ(dialogs.asked[2].second, (FileFilter{"Видео", {"mp4", "mov", "webm", "m4v"}}));
  EXPECT_EQ(dialogs.asked[3].first, "Выберите PDF");
  EXPECT_EQ(dialogs.asked[3].second, (FileFilter{"PDF", {"pdf"}}));
  EXPECT_EQ(dialogs.asked[4].first, "Выберите файл");
  // The general file kind passes an empty filter, so it brings no list of extensions.
  EXPECT_EQ(dialogs.asked[4].second, FileFilter{});
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(shared_board_state().upload_count.load(), 0u);
}

TEST_F(MediaImportTest, AFileTooLargeForItsKindIsRefusedUnreadAndAMissingOneIsLogged) {
  open_board(true);
  testing::LogCapture log("warn");
  // Sparse: it takes no room, and it is never read.
  const fs::path huge = folder_ / "huge.png";
  std::ofstream(huge).put('x');
  // One byte past the limit. Taking the limit from media_kind keeps the test right if the number
  // changes.
  fs::resize_file(huge, media_kind("image")->size_limit + 1);
  dialogs.answer = huge;
  pick("image");
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_TRUE(log.messages()[0].starts_with("media upload failed: ")) << log.messages()[0];
  // The clock stands still at 1'700'000'000'000 ms, so this asks for the message five seconds
  // after the refusal, when it must still be showing.
  EXPECT_EQ(shared_board_state().current_flash_message(1'700'000'000'000.0 + 5000.0),
            "Изображение слишком большое — превышен лимит размера");
  EXPECT_EQ(shared_board_state().upload_count.load(), 0u);

  // This file is never created. It is logged with the prefix "media read failed", unlike the size
  // refusal above, which says "media upload failed".
  dialogs.answer = folder_ / "gone.pdf";
  pick("pdf");
  ASSERT_EQ(log.messages().size(), 2u);
  EXPECT_TRUE(log.messages()[1].starts_with("media read failed: ")) << log.messages()[1];
  // Nothing signals that an upload did not happen, so a wrongly started one is given a moment to
  // reach the service before the requests are counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(uploads().empty());
}

TEST_F(MediaImportTest, APickedFileIsUploadedOnTheBoardsWorkersAndQueuedForTheBoard) {
  BoardInstance& board = open_board(true);
  // The name says JPEG while the bytes are PNG. The content type expected below is image/jpeg, so
  // it follows the extension, in any letter case, and not the bytes.
  dialogs.answer = write("Photo.JPEG", png_of(300, 5000));
  pick("image");
  // The count went up when the upload was started, and comes down when it ends.
  ASSERT_TRUE(eventually([&] { return board.spawn_rx->queued() == 1; }));
  // Waited for separately, since the request can be in the queue before the count has come down.
  ASSERT_TRUE(eventually([&] { return shared_board_state().upload_count.load() == 0; }));
  // Taking everything empties the queue, so the later wait for one queued request sees only the
  // second file.
  const std::vector<SpawnRequest> spawned = board.spawn_rx->take_all();
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].kind, "image");
  EXPECT_EQ(spawned[0].settings["filename"], "Photo.JPEG");
  // The 300 by 5000 picture is scaled to a height of 800: 800 / 5000 = 0.16, and 300 * 0.16 = 48,
  // so the proportions are kept.
  EXPECT_EQ(spawned[0].settings["width"], 48);
  EXPECT_EQ(spawned[0].settings["height"], 800);
  const auto sent = uploads();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/api/v1/boards/demo-welcome/images");
  ASSERT_EQ(sent[0].parts.size(), 1u);
  EXPECT_EQ(sent[0].parts[0].content_type, "image/jpeg");

  // Without an extension the type falls back to application/octet-stream. This kind also uses its
  // own path, and the key "fileName" where images use "filename".
  dialogs.answer = write("notes", "plain");
  pick("file");
  ASSERT_TRUE(eventually([&] { return board.spawn_rx->queued() == 1; }));
  const auto file = board.spawn_rx->take_all();
  EXPECT_EQ(file[0].settings["fileName"], "notes");
  EXPECT_EQ(uploads().back().path, "/api/v1/boards/demo-welcome/files");
  EXPECT_EQ(uploads().back().parts[0].content_type, "application/octet-stream");
}

// The whole road: the served demo board built by the frame step, the pick, the upload to the service, and
// the spawn request handed by a later frame to the board's "image" tool, whose URL serves the picture.
TEST_F(MediaImportTest, APngPickedOnTheDemoBoardReachesItsImageToolThroughTheFrame) {
  UiThreadSlots& slots = dispatcher.slots();
  slots.board_loader = real_board_loader();
  auto device = std::make_shared<gpu::null::NullDevice>();
  BoardBlitResources blit;
  gpu::SamplerDescriptor sampler;
  sampler.label = "board_blit_sampler";
  blit.sampler = *device->create_sampler(sampler);
  blit.layout = *device->create_bind_group_layout(
      {"board_blit_layout",
       {{0, gpu::ShaderStage::fragment, gpu::BindingType::texture},
        {1, gpu::ShaderStage::fragment, gpu::BindingType::sampler}}});
  // Runs one step of the board host on this thread. The test calls it by hand, so a board is built
  // and requests are delivered only when it asks for them.
  const auto frame = [&] {
    run_board_host(slots, shared_board_state(), board_id, 800, 600, device, device->queue(), 1.0f, blit);
  };

  BoardSource source;
  source.title = "Добро пожаловать";
  source.service = BoardServiceLink{service->api_base(), std::string(board_id), owner_token, *service->board_seq(board_id), {}};
  // Hands the source over as a finished prefetch, which lets the next frame build the board
  // without fetching it first.
  shared_board_state().end_prefetch(std::string(board_id), std::move(source));
  set_active_board(slots, std::string(board_id));
  frame();
  ASSERT_TRUE(slots.board_registry.contains(board_id));
  BoardInstance& board = *slots.board_registry.find(board_id)->second;
  // Here the loader has to supply the workers and the channel, which open_board() sets by hand for
  // the other tests.
  ASSERT_TRUE(board.upload_workers && board.spawn_tx);
  // Registered once the board exists, under the name the spawn request carries, so the settings
  // arrive where the test can read them.
  auto recorder = std::make_unique<kavelo::test::ScriptedTool>("image");
  kavelo::test::ScriptedTool& image_tool = *recorder;
  board.engine->tools.register_tool(std::move(recorder));

  const std::string png = png_of(64, 32);
  dialogs.answer = write("picture.png", png);
  pick("image");
  // The frame is part of the poll because a frame is what passes a queued request to the tool.
  // Waiting without frames would never see the settings, even after the upload had ended.
  ASSERT_TRUE(eventually([&] {
    frame();
    return !image_tool.settings.empty();
  }));
  const json& settings = image_tool.settings.back();
  // At 64 by 32 the picture keeps its own size, unlike the tall one in the previous test.
  EXPECT_EQ(settings["width"], 64);
  EXPECT_EQ(settings["height"], 32);
  EXPECT_EQ(settings["spawn"], true);
  // The pick left "select" in the application state; the engine's active tool becomes "image" only
  // when the request is delivered.
  EXPECT_EQ(board.engine->tools.active(), "image");
  const std::string url = settings["url"];
  const std::string prefix = "http://127.0.0.1:" + std::to_string(service->port());
  ASSERT_TRUE(url.starts_with(prefix)) << url;
  // http_request takes the port and a path, so the checked prefix is cut off the address. An equal
  // body shows that the service stored the picked bytes unchanged.
  const auto download = kavelo::testing::http_request(service->port(), "GET", url.substr(prefix.size()), {}, "");
  EXPECT_EQ(download.status, 200);
  EXPECT_EQ(download.body, png);
}

}  // namespace
}  // namespace kavelo::app
