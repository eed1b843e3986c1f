// Media uploads against the local service: the body in pieces with its progress, the element settings per
// kind, the refusals and their messages, PDF pages, video posters and the count of uploads in flight.

#include "kavelo/app/board/media_upload.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stb_image_write.h>

#include "kavelo/app/board/board_host_tasks.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "local_service/service_fixture.hpp"
#include "quillmere/client/rest/rest_client.hpp"
#include "quillmere/utils/net/http_client.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"
#include "support/test_folder.hpp"
#include "support/test_pdf.hpp"

namespace kavelo::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view board_id = "demo-welcome";

// Gives each wait 20 seconds, well above the longest answer delay forced here, 1.5 s.
bool eventually(const std::function<bool()>& done) { return kavelo::test::eventually(done, std::chrono::seconds(20)); }

// Callback for the PNG writer, which may hand over its output in several parts; hence it appends.
// `context` must point to a std::string.
void append_bytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// A plain grey image with three bytes per pixel and no padding between rows, so the row stride is
// `width * 3`. The first factor is widened before multiplying to keep the product in size_t.
std::string png_of(int width, int height) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3, 0x40);
  std::string png;
  stbi_write_png_to_func(&append_bytes, &png, width, height, 3, pixels.data(), width * 3);
  return png;
}

// Writes the lowest byte first, whatever the machine's own order: 8000 is 0x1f40 and becomes 40 1f
// 00 00 in four bytes. `bytes` must not exceed 4, the width of `value`.
void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// 16-bit mono PCM.
std::string wav_of(double seconds, std::uint32_t rate) {
  // A fraction of a sample is cut off. Half a second at 8000 Hz gives 4000 samples, that is 8000
  // bytes of data.
  const auto samples = static_cast<std::uint32_t>(seconds * rate);
  std::string wav = "RIFF";
  // This size leaves out the first 8 bytes of the file: 36 bytes of remaining header plus the
  // data, 8036 for 4000 samples.
  put_le(wav, 36 + samples * 2, 4);
  wav += "WAVEfmt ";
  put_le(wav, 16, 4);
  put_le(wav, 1, 2);  // PCM
  put_le(wav, 1, 2);  // mono
  put_le(wav, rate, 4);
  // Bytes per second: one channel of two bytes per sample. The next two fields repeat that as 2
  // bytes per frame and 16 bits per sample.
  put_le(wav, rate * 2, 4);
  put_le(wav, 2, 2);
  put_le(wav, 16, 2);
  wav += "data";
  // This field starts at byte 40 of the file, an offset the test for an unknown data size relies
  // on when it overwrites the field.
  put_le(wav, samples * 2, 4);
  // The mask keeps each value in the non-negative half of a 16-bit sample: sample 338 would be
  // 32786 and wraps to 18, which makes a sawtooth.
  for (std::uint32_t i = 0; i < samples; ++i) put_le(wav, (i * 97) & 0x7fff, 2);
  return wav;
}

// Compares whole messages, not parts of them, so an extra word in a log line makes the count 0.
std::size_t count_of(const std::vector<std::string>& lines, std::string_view text) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), std::string(text)));
}

// Gives each test a folder for its source files and a channel whose receiving end stands in for
// the board: a spawn request found there is an element that would have been placed.
class MediaUploadTest : public kavelo::testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    folder_ = kavelo::testing::temp_folder_for_test("kavelo-media-");
    fs::create_directories(folder_);
    auto [tx, rx] = quillmere::client::make_channel<SpawnRequest>();
    spawn_tx = std::move(tx);
    spawn_rx = std::move(rx);
    // The context holds a plain pointer into the fixture, so an upload using it, or a copy of it,
    // must have ended before the fixture goes.
    context.shared = &shared;
    // A clock that stands still lets the tests work out to the millisecond when a flash message
    // expires.
    context.now_ms = [] { return 1'000'000.0; };
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path write(const std::string& name, std::string_view bytes) {
    const fs::path path = folder_ / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when the path is returned. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  MediaUpload upload_of(std::string kind, const fs::path& path) {
    // Looked up before `kind` is moved from below. The kind must be one in the table, as an
    // unknown one yields nullptr.
    const MediaKindTable* row = media_kind(kind);
    MediaUpload upload;
    upload.kind = std::move(kind);
    upload.path = path;
    upload.file_name = media_file_name(path);
    upload.api_base = service->api_base();
    upload.board_id = std::string(board_id);
    upload.token = owner_token;
    upload.segment = std::string(row->segment);
    upload.field_name = std::string(row->field_name);
    // Reads `upload.kind` because `kind` is empty-handed after the move. Images take their type
    // from the file extension, other kinds from the table row.
    upload.mime = std::string(upload.kind == "image" ? image_mime_for(path) : row->mime);
    upload.drop_x = 12.5f;
    upload.drop_y = -4.0f;
    // A copy of the sender, so several uploads in one test can report into the same channel.
    upload.spawn_requests = spawn_tx;
    return upload;
  }

  // Runs the task to its end on this thread; the spawn requests it sent.
  std::vector<SpawnRequest> run(MediaUpload upload) {
    upload_media(std::move(upload), context);
    // Taking empties the queue, so each run returns only its own requests.
    return spawn_rx.take_all();
  }

  // Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this helper; the
  // calling test carries on.
  void force(const std::string& route, int status, std::string body) {
    local_service::ForcedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    ASSERT_TRUE(service->force(route, answer));
  }

  // Finds posts by the last segment of their path. The records add up over a test, so a test that
  // counts only its later uploads calls `clear_records` in between. The results are copies and
  // stay valid after that.
  std::vector<local_service::RecordedRequest> uploads_to(std::string_view segment) const {
    std::vector<local_service::RecordedRequest> found;
    for (auto& request : service->requests()) {
      if (request.method == "POST" && request.path.ends_with("/" + std::string(segment))) found.push_back(request);
    }
    return found;
  }

  SharedBoardState shared;
  MediaUploadContext context;
  quillmere::client::Sender<SpawnRequest> spawn_tx;
  quillmere::client::Receiver<SpawnRequest> spawn_rx;
  fs::path folder_;
};

TEST_F(MediaUploadTest, TheFileGoesOutInPiecesOfSixtyFourKibAsOnePartOfItsOwnLength) {
  auto client = quillmere::client::RestClient::create(service->api_base(), owner_token);
  ASSERT_TRUE(client);
  // Nothing, exactly one full piece, and one byte more: the three places where cutting into pieces
  // of 65,536 could go wrong by one.
  for (const std::size_t size : {std::size_t{0}, std::size_t{65'536}, std::size_t{65'537}}) {
    service->clear_records();
    std::string bytes(size, 'x');
    // A different last byte shows a tail that was lost or replaced.
    if (size > 0) bytes.back() = 'z';
    std::vector<std::size_t> pieces;
    const UploadOutcome outcome = send_upload(*client, board_id, "files", "file", "data.bin", "application/octet-stream",
                                              media_pieces_of(bytes), {}, [&](std::size_t n) { pieces.push_back(n); });
    ASSERT_TRUE(outcome) << outcome.error();
    // Progress is reported per piece with that piece's size, so an empty file reports nothing at
    // all rather than a piece of 0.
    const std::vector<std::size_t> expected = size == 0 ? std::vector<std::size_t>{}
                                              : size == 65'536 ? std::vector<std::size_t>{65'536}
                                                               : std::vector<std::size_t>{65'536, 1};
    EXPECT_EQ(pieces, expected) << size;
    const auto sent = uploads_to("files");
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].parts.size(), 1u);
    EXPECT_EQ(sent[0].parts[0].bytes, bytes);
    EXPECT_EQ(sent[0].parts[0].name, "file");
    EXPECT_EQ(sent[0].parts[0].file_name, "data.bin");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer " + owner_token);
    // The length is known before sending: no chunked body.
    EXPECT_EQ(sent[0].header("content-length"), std::to_string(sent[0].body.size()));
  }
}

TEST_F(MediaUploadTest, ProgressReadsOneHundredWhileTheServiceStillHoldsItsAnswer) {
  local_service::ForcedAnswer held;
  held.delay = std::chrono::milliseconds(1500);
  ASSERT_TRUE(service->force("POST /boards/{id}/files", held));
  // Makes four pieces, three of 65,536 bytes and one of 3392, so the percentage has steps to climb
  // before it reaches 100.
  const fs::path path = write("big.bin", std::string(200'000, 'b'));
  shared.upload_percent = 55;
  std::atomic<bool> ended{false};
  std::thread task([&] {
    upload_media(upload_of("file", path), context);
    ended = true;
  });
  // Also stops when the task ends, so an upload that never reached 100 fails at once instead of
  // using up the whole wait.
  ASSERT_TRUE(eventually([&] { return shared.upload_percent.load() == 100 || ended.load(); }));
  EXPECT_FALSE(ended.load()) << "the answer was held back for 1.5 s";
  // The body is out, but an element may be placed only after the answer, because its url comes
  // from there.
  EXPECT_EQ(spawn_rx.queued(), 0u);
  task.join();
  EXPECT_EQ(spawn_rx.take_all().size(), 1u);
  EXPECT_EQ(shared.upload_percent.load(), 100u);
}

TEST_F(MediaUploadTest, AnEmptyFileIsOnePartOfLengthZeroAndLeavesTheProgressAtZero) {
  // A leftover value from an earlier upload: the 0 at the end proves that a new upload resets the
  // progress, since no piece is sent that could change it.
  shared.upload_percent = 40;
  const auto spawned = run(upload_of("file", write("empty.txt", "")));
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].settings["sizeBytes"], 0);
  EXPECT_EQ(shared.upload_percent.load(), 0u);
  const auto sent = uploads_to("files");
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].parts.size(), 1u);
  EXPECT_TRUE(sent[0].parts[0].bytes.empty());
}

TEST_F(MediaUploadTest, ImagesArePlacedAtTheirFittedSizeOrFourHundredByThreeHundred) {
  testing::LogCapture log("info");
  auto spawned = run(upload_of("image", write("Photo.PNG", png_of(1600, 1200))));
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].kind, "image");
  const json& settings = spawned[0].settings;
  // Both sides are halved, so the 4:3 shape is kept.
  EXPECT_EQ(settings["width"], 800);
  EXPECT_EQ(settings["height"], 600);
  EXPECT_EQ(settings["filename"], "Photo.PNG");
  EXPECT_EQ(settings["spawn"], true);
  EXPECT_FALSE(settings["object_key"].get<std::string>().empty());
  const std::string url = settings["url"];
  // The length of the url is known only from the answer, so the expected line is built from the
  // settings that came back.
  EXPECT_EQ(count_of(log.messages(), "media image uploaded → spawning (url_len=" + std::to_string(url.size()) + ")"), 1u);
  // The stored file is the one sent.
  const auto sent = uploads_to("images");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].parts[0].content_type, "image/png");

  // This replaces the vector `settings` refers into, so the checks from here on read `spawned[0]`
  // afresh. The file cannot be decoded as an image, yet it is still uploaded and placed at the
  // default size.
  spawned = run(upload_of("image", write("broken.gif", "GIF8 not really")));
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].settings["width"], 400);
  EXPECT_EQ(spawned[0].settings["height"], 300);
  EXPECT_EQ(spawned[0].settings["filename"], "broken.gif");
}

TEST_F(MediaUploadTest, AudioCarriesItsDurationAndPlainFilesTheirNameAndSize) {
  auto spawned = run(upload_of("audio", write("tone.wav", wav_of(1.0, 8000))));
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_NEAR(spawned[0].settings["duration"].get<double>(), 1.0, 0.01);
  EXPECT_EQ(spawned[0].settings["filename"], "tone.wav");
  // The two spellings are separate keys: audio carries `filename`, plain files carry `fileName`,
  // and neither carries the other's.
  EXPECT_FALSE(spawned[0].settings.contains("fileName"));

  // Bytes that decode as no audio give a duration of 0, not a failure.
  spawned = run(upload_of("audio", write("noise.mp3", std::string(3000, '\x01'))));
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].settings["duration"], 0.0);

  spawned = run(upload_of("file", write("notes.txt", "twelve bytes")));
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].settings["fileName"], "notes.txt");
  EXPECT_EQ(spawned[0].settings["sizeBytes"], 12);
  EXPECT_FALSE(spawned[0].settings.contains("filename"));
}

TEST(AudioDuration, AWavWithoutADataSizeIsStillMeasured) {
  // 4000 samples at 8000 Hz, so the duration must come out as 0.5 although the header no longer
  // says so.
  std::string wav = wav_of(0.5, 8000);
  // Claim an unknown data size: the duration then comes from what decodes.
  wav.replace(40, 4, std::string("\xff\xff\xff\xff", 4));
  const auto duration = audio_duration_secs(media_pieces_of(wav));
  ASSERT_TRUE(duration);
  EXPECT_NEAR(*duration, 0.5, 0.02);
  // No bytes at all give no duration, which differs from a duration of 0; the upload is what turns
  // a missing one into 0.
  EXPECT_FALSE(audio_duration_secs({}));
}

TEST(UploadAnswer, RefusalsAndBodiesBecomeTheirErrorTexts) {
  struct Case {
    long status;
    std::string body;
    std::string error;  // empty: success
  };
  // The text of `error` is used only if it is a string that is not empty. For `""` or the number 7
  // the whole body is quoted instead, and an empty body leaves just the status with its trailing
  // space. A success needs valid JSON but not an object, so `[1,2]` passes.
  const std::vector<Case> cases{
      {413, R"({"error":"Payload Too Large"})", "HTTP 413: Payload Too Large"},
      {500, "boom", "HTTP 500: boom"},
      {400, R"({"error":""})", R"(HTTP 400: {"error":""})"},
      {400, R"({"error":7})", R"(HTTP 400: {"error":7})"},
      {502, "", "HTTP 502: "},
      {200, R"({"url":"u"})", ""},
      {201, "[1,2]", ""},
  };
  for (const Case& c : cases) {
    const UploadOutcome outcome = read_upload_answer(c.status, c.body);
    if (c.error.empty()) {
      EXPECT_TRUE(outcome) << c.body;
    } else {
      ASSERT_FALSE(outcome) << c.body;
      EXPECT_EQ(outcome.error(), c.error);
    }
  }
  // An empty body is not JSON, so even a 200 fails here. Only the start of the message is checked,
  // as the rest is worded by the parser.
  const UploadOutcome empty = read_upload_answer(200, "");
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().starts_with("upload json: ")) << empty.error();

  EXPECT_TRUE(is_size_refusal("HTTP 413: x"));
  // The status is not the only sign: a 400 whose text says "too large", in whatever case, counts
  // as a size refusal too.
  EXPECT_TRUE(is_size_refusal("HTTP 400: File TOO LARGE"));
  EXPECT_FALSE(is_size_refusal("HTTP 500: boom"));
  // `presigned_url` comes first when it is a string; the number 5 is passed over and `url` is
  // used. An answer that is not an object gives an empty url and does not throw.
  EXPECT_EQ(uploaded_url(json{{"presigned_url", 5}, {"url", "https://x/f"}}), "https://x/f");
  EXPECT_EQ(uploaded_url(json{{"presigned_url", "p"}, {"url", "u"}}), "p");
  EXPECT_EQ(uploaded_url(json::array()), "");
}

TEST_F(MediaUploadTest, RefusalsAreLoggedAndShownByKind) {
  struct Case {
    std::string kind;
    int status;
    std::string body;
    std::string logged;
    std::string shown;
  };
  // Images and videos have a size message of their own. The file and audio cases are refusals for
  // other reasons and get the general text.
  const std::vector<Case> cases{
      {"image", 413, R"({"error":"Payload Too Large"})", "media upload failed: HTTP 413: Payload Too Large",
       "Изображение слишком большое — превышен лимит размера"},
      {"video", 413, R"({"error":"payload too large"})", "media upload failed: HTTP 413: payload too large",
       "Видео слишком большое — превышен лимит размера"},
      {"file", 500, "boom", "media upload failed: HTTP 500: boom", "Не удалось загрузить файл"},
      {"audio", 400, R"({"error":""})", R"(media upload failed: HTTP 400: {"error":""})", "Не удалось загрузить файл"},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so the count of 1 cannot include a line from the case before.
    testing::LogCapture log("warn");
    const std::string segment(media_kind(c.kind)->segment);
    force("POST /boards/{id}/" + segment, c.status, c.body);
    const auto spawned = run(upload_of(c.kind, write("x." + c.kind, "payload")));
    EXPECT_TRUE(spawned.empty()) << c.kind;
    EXPECT_EQ(count_of(log.messages(), c.logged), 1u) << c.kind;
    // The message is set at 1,000,000 and lasts 6000 ms with the end excluded: still there at
    // 1,005,999, gone at 1,006,000.
    EXPECT_EQ(shared.current_flash_message(1'000'000.0 + 5999.0), c.shown) << c.kind;
    EXPECT_EQ(shared.current_flash_message(1'000'000.0 + 6000.0), std::nullopt) << c.kind;
  }
}

TEST_F(MediaUploadTest, ASuccessWithoutJsonOrWithoutAUrlSpawnsNothingAndSaysSo) {
  testing::LogCapture log("warn");
  force("POST /boards/{id}/files", 200, "");
  EXPECT_TRUE(run(upload_of("file", write("a.txt", "a"))).empty());
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_TRUE(log.messages()[0].starts_with("media upload failed: upload json: ")) << log.messages()[0];
  EXPECT_EQ(shared.current_flash_message(1'000'000.0), "Не удалось загрузить файл");

  // Both failures show the same text. Replacing the first message makes sure the check below sees
  // the second one.
  shared.set_flash_message("old", 0.0);
  force("POST /boards/{id}/files", 200, R"({"url":""})");
  EXPECT_TRUE(run(upload_of("file", write("b.txt", "b"))).empty());
  // Counts the line rather than the list, because the capture still holds the warning from the
  // first half.
  EXPECT_EQ(count_of(log.messages(), "media upload returned no url"), 1u);
  EXPECT_EQ(shared.current_flash_message(1'000'000.0), "Не удалось загрузить файл");

  // An answer with a usable `url` succeeds although `presigned_url` has the wrong type, and its
  // object key is handed on to the element.
  force("POST /boards/{id}/files", 200, R"({"presigned_url":3,"url":"https://cdn.example/f","object_key":"k"})");
  const auto spawned = run(upload_of("file", write("c.txt", "c")));
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].settings["url"], "https://cdn.example/f");
  EXPECT_EQ(spawned[0].settings["object_key"], "k");
}

TEST(PdfFirstPage, TemplatesJoinTheBaseWithOneSlashAndSizesDefault) {
  // Two places for the page number, so replacing only the first would show in `svgUrl`. Pages
  // count from 0, hence `0.svg` for the first.
  const json answer = {{"docId", "d1"}, {"pageCount", 3}, {"pageSvgUrlTemplate", "/p/{n}.svg?x={n}"}};
  // The base ends in two slashes and the template starts with one; the result has a single slash
  // between them.
  const auto settings = pdf_first_page_settings(answer, "http://host/api/v1//", 5.0f, 6.0f);
  ASSERT_TRUE(settings);
  // The template keeps `{n}` so that other pages can be addressed later; only `svgUrl` is filled
  // in.
  EXPECT_EQ((*settings)["urlTemplate"], "http://host/api/v1/p/{n}.svg?x={n}");
  EXPECT_EQ((*settings)["svgUrl"], "http://host/api/v1/p/0.svg?x=0");
  EXPECT_EQ((*settings)["width"], 595.5);
  EXPECT_EQ((*settings)["height"], 842.25);
  EXPECT_EQ((*settings)["pageIndex"], 0);
  EXPECT_EQ((*settings)["pageCount"], 3);
  EXPECT_EQ((*settings)["x"], 5.0);
  EXPECT_EQ((*settings)["y"], 6.0);
  EXPECT_EQ((*settings)["sourceObjectKey"], "");
  EXPECT_EQ((*settings)["spawn"], true);

  json absolute = answer;
  // A template that is already a full address is left alone and not joined to the base.
  absolute["pageSvgUrlTemplate"] = "https://cdn.example/{n}.svg";
  absolute["pageWidth"] = 100;
  EXPECT_EQ((*pdf_first_page_settings(absolute, "http://host/", 0, 0))["urlTemplate"], "https://cdn.example/{n}.svg");
  EXPECT_EQ((*pdf_first_page_settings(absolute, "http://host/", 0, 0))["width"], 100.0);

  // A null value here means that the key is removed, not set to null. The page count must be a
  // positive JSON integer, so 0, the float 2.0 and the string "2" are each refused.
  for (const auto& [key, value] : std::vector<std::pair<std::string, json>>{{"docId", nullptr},
                                                                             {"pageCount", 0},
                                                                             {"pageCount", 2.0},
                                                                             {"pageCount", "2"},
                                                                             {"pageSvgUrlTemplate", 1},
                                                                             {"pageSvgUrlTemplate", ""}}) {
    json broken = answer;
    if (value.is_null()) {
      broken.erase(key);
    } else {
      broken[key] = value;
    }
    EXPECT_FALSE(pdf_first_page_settings(broken, "http://host", 0, 0)) << key << " " << value.dump();
  }
}

TEST_F(MediaUploadTest, APdfBecomesItsFirstPageOrNothingWithAMessage) {
  const std::string pdf = testing::make_test_pdf();
  auto spawned = run(upload_of("pdf", write("doc.pdf", pdf)));
  // One upload places one element, whatever the number of pages.
  ASSERT_EQ(spawned.size(), 1u) << "the first page only";
  const json& page = spawned[0].settings;
  EXPECT_EQ(spawned[0].kind, "pdf");
  // The service answers with a path, so the base has to be joined in front of it.
  EXPECT_TRUE(page["urlTemplate"].get<std::string>().starts_with(service->api_base() + "/docs/"));
  EXPECT_EQ(page["sourceName"], "doc.pdf");
  EXPECT_EQ(page["x"], 12.5);

  testing::LogCapture log("warn");
  // This answer has no `docId`, which makes it unusable despite status 200. The log quotes it in
  // full, and the user sees the general upload message.
  force("POST /boards/{id}/pdf", 200, R"({"pageCount":1,"pageSvgUrlTemplate":"/p/{n}.svg"})");
  spawned = run(upload_of("pdf", write("other.pdf", pdf)));
  EXPECT_TRUE(spawned.empty());
  EXPECT_EQ(count_of(log.messages(), R"(pdf: unexpected upload response: {"pageCount":1,"pageSvgUrlTemplate":"/p/{n}.svg"})"), 1u);
  EXPECT_EQ(shared.current_flash_message(1'000'000.0), "Не удалось загрузить файл");
}

TEST_F(MediaUploadTest, WithoutFfmpegAVideoIsPlacedAtThreeHundredTwentyByOneHundredEighty) {
  testing::LogCapture log("warn");
  // Passes no ffmpeg path on purpose, so the test behaves the same on a machine that has one.
  context.extract_poster = [](const fs::path& path, std::stop_token stop) {
    return extract_video_poster(path, std::nullopt, std::move(stop));
  };
  const auto spawned = run(upload_of("video", write("clip.mp4", "not a video")));
  ASSERT_EQ(spawned.size(), 1u);
  const json& settings = spawned[0].settings;
  EXPECT_EQ(settings["width"], 320);
  EXPECT_EQ(settings["height"], 180);
  EXPECT_EQ(settings["duration"], 0.0);
  EXPECT_EQ(settings["poster_url"], "");
  EXPECT_EQ(settings["poster_object_key"], "");
  EXPECT_EQ(settings["filename"], "clip.mp4");
  // Compares the whole list: the missing poster is the only warning, so the upload of the video
  // itself did not fail.
  EXPECT_EQ(log.messages(), std::vector<std::string>{"video poster extraction failed"});
  EXPECT_TRUE(uploads_to("images").empty());
}

TEST_F(MediaUploadTest, WithFfmpegAVideoGetsItsPosterUploadedAndItsFittedSize) {
  const auto ffmpeg = find_ffmpeg();
  if (!ffmpeg) GTEST_SKIP() << "no ffmpeg on PATH";
  const fs::path clip = folder_ / "clip.mp4";
  // Two seconds of test picture at 1280x720. `-nostdin` keeps ffmpeg from reading the terminal of
  // the test run, and the quotes protect a path with spaces from the shell.
  const std::string command = ffmpeg->string() + " -hide_banner -loglevel error -nostdin -f lavfi -i testsrc=duration=2:size=1280x720:rate=10 -c:v mpeg4 -y '" + clip.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);

  const auto poster = extract_video_poster(clip, ffmpeg);
  ASSERT_TRUE(poster);
  EXPECT_EQ(poster->width, 1280u);
  EXPECT_EQ(poster->height, 720u);
  EXPECT_NEAR(poster->duration_secs, 2.0, 0.05);
  // A PNG starts with one byte outside ASCII, followed by these three letters.
  EXPECT_EQ(poster->png.substr(1, 3), "PNG");

  const auto spawned = run(upload_of("video", clip));
  ASSERT_EQ(spawned.size(), 1u);
  const json& settings = spawned[0].settings;
  // 1280x720 scaled by 0.375. The poster keeps the full size; only the placed element is fitted.
  EXPECT_EQ(settings["width"], 480);
  EXPECT_EQ(settings["height"], 270);
  EXPECT_NEAR(settings["duration"].get<double>(), 2.0, 0.05);
  // The poster travels as an ordinary image upload, on the image route and under the image field
  // name, apart from the video's own request.
  const auto posters = uploads_to("images");
  ASSERT_EQ(posters.size(), 1u);
  ASSERT_EQ(posters[0].parts.size(), 1u);
  EXPECT_EQ(posters[0].parts[0].name, "image");
  EXPECT_EQ(posters[0].parts[0].file_name, "poster.png");
  EXPECT_EQ(posters[0].parts[0].content_type, "image/png");
  // The poster is extracted a second time inside the upload, so this holds only while extraction
  // gives the same bytes on each run.
  EXPECT_EQ(posters[0].parts[0].bytes, poster->png);
  EXPECT_FALSE(settings["poster_url"].get<std::string>().empty());
  EXPECT_FALSE(settings["poster_object_key"].get<std::string>().empty());
}

TEST_F(MediaUploadTest, UploadsInFlightCountEachTaskUntilItEndsOrIsDropped) {
  local_service::ForcedAnswer held;
  // One held answer for each of the two uploads. The delay keeps both in flight while the count is
  // read below.
  held.count = 2;
  held.delay = std::chrono::milliseconds(400);
  ASSERT_TRUE(service->force("POST /boards/{id}/files", held));
  {
    BoardUploadWorkers workers;
    MediaUploadContext shared_context = context;
    // `begin_upload` is evaluated here on the calling thread, so the count rises before a worker
    // has picked up the task.
    workers.start(upload_of("file", write("one.txt", "1")), begin_upload(shared), shared_context);
    workers.start(upload_of("file", write("two.txt", "2")), begin_upload(shared), shared_context);
    EXPECT_EQ(shared.upload_count.load(), 2u);
    ASSERT_TRUE(eventually([&] { return spawn_rx.queued() == 2; }));
    // Waited for separately, because a spawn request is queued while its upload may still be
    // counted.
    ASSERT_TRUE(eventually([&] { return shared.upload_count.load() == 0; }));
  }
  EXPECT_EQ(spawn_rx.take_all().size(), 2u);

  // Two uploads held by a silent service occupy both workers; a third waits. Dropping the workers aborts
  // the two and drops the third unrun: nothing is placed, nothing shown, and the count is back to 0.
  local_service::ForcedAnswer silent;
  // Covers the third upload as well, so it would be held like the others if it did start.
  silent.count = 3;
  silent.silence = true;
  ASSERT_TRUE(service->force("POST /boards/{id}/files", silent));
  // Removes the two finished uploads, which would otherwise satisfy the wait for two requests
  // below at once.
  service->clear_records();
  {
    BoardUploadWorkers workers;
    for (int i = 0; i < 3; ++i) {
      workers.start(upload_of("file", write("held" + std::to_string(i), "h")), begin_upload(shared), context);
    }
    // The waiting task is counted too, not just the two that are running.
    EXPECT_EQ(shared.upload_count.load(), 3u);
    // Makes sure both workers are in the middle of a request before they are dropped; otherwise
    // the block could end with nothing to abort.
    ASSERT_TRUE(eventually([&] { return uploads_to("files").size() >= 2; }));
  }
  // Read without waiting: leaving the block must have ended or discarded each task already.
  EXPECT_EQ(shared.upload_count.load(), 0u);
  EXPECT_EQ(spawn_rx.queued(), 0u);
  EXPECT_EQ(shared.current_flash_message(1'000'000.0), std::nullopt);
}

TEST_F(MediaUploadTest, AFileOfSeveralMebibytesArrivesWhole) {
  // 48 full pieces and a remainder of 5 bytes.
  std::string bytes(3 * 1024 * 1024 + 5, 'q');
  // One odd byte inside the nineteenth piece, so pieces that are swapped or repeated change the
  // content even when the length is right.
  bytes[1234567] = 'Q';
  const auto spawned = run(upload_of("file", write("big.bin", bytes)));
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].settings["sizeBytes"], bytes.size());
  const auto sent = uploads_to("files");
  ASSERT_EQ(sent.size(), 1u);
  // Compared by hand, since EXPECT_EQ would print megabytes of text on failure.
  EXPECT_TRUE(sent[0].parts[0].bytes == bytes);
  EXPECT_EQ(shared.upload_percent.load(), 100u);
}

TEST(MediaKinds, TableNamesAndTypes) {
  struct Case {
    std::string kind, title, filter, segment, field, mime;
  };
  const std::vector<Case> cases{
      {"image", "Выберите изображение", "Изображения", "images", "image", "image/png"},
      {"audio", "Выберите аудио", "Аудио", "audio", "audio", "audio/mpeg"},
      {"video", "Выберите видео", "Видео", "video", "video", "video/mp4"},
      {"pdf", "Выберите PDF", "PDF", "pdf", "pdf", "application/pdf"},
      {"file", "Выберите файл", "", "files", "file", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    const MediaKindTable* row = media_kind(c.kind);
    ASSERT_NE(row, nullptr) << c.kind;
    EXPECT_EQ(row->dialog_title, c.title);
    EXPECT_EQ(row->filter_label, c.filter);
    EXPECT_EQ(row->segment, c.segment);
    EXPECT_EQ(row->field_name, c.field);
    EXPECT_EQ(row->mime, c.mime);
  }
  EXPECT_EQ(media_kind("sticker"), nullptr);
  EXPECT_EQ(media_kind("image")->extensions, (std::vector<std::string_view>{"png", "jpg", "jpeg", "gif"}));
  EXPECT_EQ(media_kind("video")->extensions, (std::vector<std::string_view>{"mp4", "mov", "webm", "m4v"}));
  // The extension is matched without regard to case. One that is not known, or none at all, falls
  // back to PNG.
  EXPECT_EQ(image_mime_for("Photo.JPEG"), "image/jpeg");
  EXPECT_EQ(image_mime_for("a.jpg"), "image/jpeg");
  EXPECT_EQ(image_mime_for("anim.GIF"), "image/gif");
  EXPECT_EQ(image_mime_for("x.webp"), "image/png");
  EXPECT_EQ(image_mime_for("noext"), "image/png");
  EXPECT_EQ(media_file_name("/tmp/a b.png"), "a b.png");
  // A path without a last component still needs a name for the form part, and so does the next
  // one, whose bytes are not valid UTF-8.
  EXPECT_EQ(media_file_name("/"), "file");
  EXPECT_EQ(media_file_name(std::string("/tmp/\xff\xfe.png")), "file");
}

TEST(MultipartBody, RefusesAContentTypeAHeaderCannotCarry) {
  EXPECT_TRUE(multipart_file_body("file", "a", "image/png", {}, "b"));
  // In turn: nothing, no slash, nothing after the slash, a line break that would begin another
  // header, and a space inside the type.
  for (const std::string_view bad : {"", "image", "image/", "image/png\r\nX-Evil: 1", "te xt/plain"}) {
    const auto body = multipart_file_body("file", "a", bad, {}, "b");
    EXPECT_FALSE(body) << bad;
  }
  // A name holding quotes or line breaks cannot end the header early.
  const auto body = multipart_file_body("file", "a\"\r\nb.txt", "text/plain", media_pieces_of("xyz"), "BOUND");
  ASSERT_TRUE(body);
  // The part's header, the content and the closing boundary. The length is the sum of all three,
  // as the request states it before sending; here the content adds 3.
  EXPECT_EQ(body->pieces.size(), 3u);
  EXPECT_EQ(body->pieces[0].find("\r\nb.txt"), std::string::npos);
  EXPECT_EQ(body->length, body->pieces[0].size() + 3 + body->pieces[2].size());
}

// ffmpeg's diagnostics carry whatever the file made it print: the duration is read where it is well formed
// and refused, not thrown over, where it is not.
TEST(VideoDiagnostics, DurationFromTheFirstWellFormedLine) {
  struct Case {
    const char* name;
    std::string text;
    float seconds;
  };
  // Hours, minutes and seconds are added up: 3600 + 120 + 3.5 = 3723.5. The last rows are about
  // size: 400 nines overflow a double, while 10^36 hours fit one but give 3.6 * 10^39 seconds,
  // more than a float holds. Both read as 0, like a missing duration.
  const Case cases[] = {
      {"plain", "  Duration: 00:00:02.04, start: 0.000000", 2.04f},
      {"hours and minutes", "Duration: 01:02:03.5,", 3723.5f},
      {"no fraction", "Duration: 0:00:07,", 7.0f},
      {"a broken line before a sound one", "Duration: N/A\nDuration: 00:01:00.00,", 60.0f},
      {"one-digit minutes are not a duration", "Duration: 0:1:02.00", 0.0f},
      {"none", "Input #0, matroska", 0.0f},
      {"hours past any double", "Duration: " + std::string(400, '9') + ":00:00.00", 0.0f},
      {"hours past a float", "Duration: 1" + std::string(36, '0') + ":00:00.00", 0.0f},
      {"a megabyte of digits", "Duration: " + std::string(1 << 20, '1'), 0.0f},
  };
  for (const Case& c : cases) {
    // Allows for rounding, as 2.04 has no exact float.
    EXPECT_FLOAT_EQ(video_reported_duration(c.text), c.seconds) << c.name;
  }
}

TEST(VideoDiagnostics, FrameSizeFromTheOutputStream) {
  // The input stream names a size too, and it comes first. Only what follows the `Output` line
  // counts, so the answer is 320x240 and not 640x480.
  const std::string diagnostics =
      "Input #0\n  Stream #0:0: Video: h264, yuv420p, 640x480 [SAR 1:1]\nOutput #0, rawvideo\n"
      "  Stream #0:0: Video: rawvideo (RGBA), rgba, 320x240, q=2-31\n";
  EXPECT_EQ(video_output_frame_size(diagnostics), (std::pair<std::uint32_t, std::uint32_t>{320, 240}));
  // A width of 0 is refused, so a caller never gets a frame without pixels.
  EXPECT_FALSE(video_output_frame_size("Output #0\n Video: rawvideo, rgba, 0x240,\n"));
  EXPECT_FALSE(video_output_frame_size("Video: rawvideo, rgba, 320x240,\n")) << "no output stream";
}

}  // namespace
}  // namespace kavelo::app
