// A 100 MiB media upload to the local service: read from disk into 64 KiB pieces and streamed with its
// progress, against curl sending the same bytes from one buffer without a read callback. Counters: the
// progress updates, and the most heap the sending thread held during the upload, as a multiple of the
// file's size.

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/media_upload.hpp"
#include "kavelo/app/service/account_jobs.hpp"
#include "kavelo/local_service/service.hpp"
#include "quillmere/client/rest/rest_client.hpp"
#include "quillmere/utils/net/http_client.hpp"

// Heap held by each thread: the service answering on its own thread is not counted with the upload.
namespace {

thread_local std::int64_t thread_held = 0;
thread_local std::int64_t thread_peak = 0;

void* counted(void* pointer) {
  if (pointer == nullptr) throw std::bad_alloc();
  thread_held += static_cast<std::int64_t>(malloc_usable_size(pointer));
  if (thread_held > thread_peak) thread_peak = thread_held;
  return pointer;
}

void uncounted(void* pointer) noexcept {
  if (pointer == nullptr) return;
  thread_held -= static_cast<std::int64_t>(malloc_usable_size(pointer));
  std::free(pointer);
}

}  // namespace

void* operator new(std::size_t size) { return counted(std::malloc(size == 0 ? 1 : size)); }
void* operator new[](std::size_t size) { return counted(std::malloc(size == 0 ? 1 : size)); }
void operator delete(void* pointer) noexcept { uncounted(pointer); }
void operator delete[](void* pointer) noexcept { uncounted(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { uncounted(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { uncounted(pointer); }

namespace {

namespace fs = std::filesystem;
namespace app = kavelo::app;
namespace utils = quillmere::utils;

constexpr std::size_t upload_size = 100 * 1024 * 1024;

struct Served {
  std::unique_ptr<kavelo::local_service::Service> service;
  std::string token;
  fs::path file;
  std::string bytes;
};

Served& served() {
  static Served* once = [] {
    auto* made = new Served;
    kavelo::local_service::Options options;
    options.max_upload_body = 2 * upload_size;
    auto started = kavelo::local_service::Service::start(options);
    if (!started) throw std::runtime_error(started.error());
    made->service = std::move(*started);
    std::ifstream seed(KAVELO_DEMO_SEED);
    if (auto seeded = made->service->seed(nlohmann::json::parse(seed)); !seeded) throw std::runtime_error(seeded.error());
    auto token = made->service->issue_token("demo-user");
    if (!token) throw std::runtime_error(token.error());
    made->token = std::move(*token);
    made->bytes.assign(upload_size, '\0');
    for (std::size_t i = 0; i < upload_size; ++i) made->bytes[i] = static_cast<char>((i * 131) >> 7);
    made->file = fs::temp_directory_path() / ("kavelo-upload-bench-" + std::to_string(::getpid()) + ".bin");
    std::ofstream(made->file, std::ios::binary).write(made->bytes.data(), static_cast<std::streamsize>(upload_size));
    return made;
  }();
  // The file goes when the benchmarks are over.
  static const struct Remover {
    ~Remover() {
      std::error_code ignored;
      fs::remove(once->file, ignored);
    }
  } remover;
  return *once;
}

quillmere::client::RestClient client() {
  return *quillmere::client::RestClient::create(served().service->api_base(), served().token,
                                                quillmere::client::upload_http_settings());
}

// What the upload task does with a picked file: read it into pieces, send them with the progress counted.
void BM_MediaUploadFromFile(benchmark::State& state) {
  Served& s = served();
  const auto rest = client();
  std::size_t updates = 0;
  double peak_over_file = 0.0;
  for (auto _ : state) {
    thread_held = 0;
    thread_peak = 0;
    updates = 0;
    auto pieces = app::read_media_pieces(s.file, upload_size);
    if (!pieces) {
      state.SkipWithError(pieces.error().text.c_str());
      return;
    }
    const auto sent = app::send_upload(rest, "demo-welcome", "files", "file", "big.bin", "application/octet-stream",
                                       std::move(*pieces), {}, [&](std::size_t) { ++updates; });
    if (!sent) {
      state.SkipWithError(sent.error().c_str());
      return;
    }
    peak_over_file = static_cast<double>(thread_peak) / static_cast<double>(upload_size);
    // The service keeps every request it saw: let them go.
    s.service->clear_records();
  }
  state.counters["progress_updates"] = static_cast<double>(updates);
  state.counters["peak_heap_per_file"] = peak_over_file;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * upload_size));
}
BENCHMARK(BM_MediaUploadFromFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The same file bytes, held whole already, cut into pieces (one copy) and sent.
void BM_MediaUploadFromMemory(benchmark::State& state) {
  Served& s = served();
  const auto rest = client();
  double peak_over_file = 0.0;
  for (auto _ : state) {
    thread_held = 0;
    thread_peak = 0;
    const auto sent = app::send_upload(rest, "demo-welcome", "files", "file", "big.bin", "application/octet-stream",
                                       app::media_pieces_of(s.bytes), {}, [](std::size_t) {});
    if (!sent) {
      state.SkipWithError(sent.error().c_str());
      return;
    }
    peak_over_file = static_cast<double>(thread_peak) / static_cast<double>(upload_size);
    // The service keeps every request it saw: let them go.
    s.service->clear_records();
  }
  state.counters["peak_heap_per_file"] = peak_over_file;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * upload_size));
}
BENCHMARK(BM_MediaUploadFromMemory)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// curl sending one ready buffer (the same multipart form) without a read callback: the yardstick.
void BM_CurlWholeBuffer(benchmark::State& state) {
  Served& s = served();
  const auto rest = client();
  const std::string boundary = app::random_form_boundary();
  std::string form = "--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.bin\"\r\nContent-Type: "
                     "application/octet-stream\r\n\r\n";
  form += s.bytes;
  form += "\r\n--" + boundary + "--\r\n";
  for (auto _ : state) {
    utils::HttpRequest request =
        quillmere::client::with_bearer_auth(rest.http_post(rest.url("/boards/demo-welcome/files")), rest);
    utils::add_request_header(request, "Content-Type", "multipart/form-data; boundary=" + boundary);
    request.body = std::move(form);
    const auto sent = utils::http_send(request);
    form = std::move(*request.body);
    s.service->clear_records();
    if (!sent || sent->status != 200) {
      const std::string why = sent ? "upload refused: HTTP " + std::to_string(sent->status) + " " +
                                         std::string(sent->body.begin(), sent->body.end())
                                   : "upload failed: " + utils::error_chain_text(sent.error());
      state.SkipWithError(why.c_str());
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * upload_size));
}
BENCHMARK(BM_CurlWholeBuffer)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
