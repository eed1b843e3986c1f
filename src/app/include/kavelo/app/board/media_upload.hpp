#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/client/realtime/channel.hpp"

namespace quillmere::client {
class RestClient;
}
namespace quillmere::utils {
struct HttpClientSettings;
}

// Uploading a file the user picked for the open board: the multipart request sent in pieces with its
// progress, a video's poster, a PDF's first page, and the spawn request that places the element.
namespace kavelo::app {

struct SpawnRequest;
class SharedBoardState;

// A picked file's bytes, cut into pieces of `media_piece_size` (the last one shorter): the pieces are what
// the HTTP client takes one at a time, so the progress follows the sending.
inline constexpr std::size_t media_piece_size = 65'536;
using MediaPieces = std::vector<std::string>;

// The per-kind values the import command fills in.
// What the upload makes of a file of the kind: which facts it reads from the file, what it adds (a video's
// poster) and the settings the new element is spawned with.
enum class MediaUploadForm : std::uint8_t { Image, Audio, Video, Pdf, File };

struct MediaKindTable {
  std::string_view kind;
  std::string_view dialog_title;
  std::string_view filter_label;                 // empty: any file
  std::vector<std::string_view> extensions;      // without the dot
  std::string_view segment;                      // last segment of the upload URL
  std::string_view field_name;                   // the multipart field
  std::string_view mime;                         // images: by extension (`image_mime_for`)
  std::uint64_t size_limit = 0;                  // larger files are refused before they are read
  std::string_view size_refusal;                 // the notice when the file is refused as too large
  MediaUploadForm form = MediaUploadForm::File;
};
// The row of a kind ("image", "audio", "video", "pdf", "file": the kinds whose rules give one), or none for
// any other text.
const MediaKindTable* media_kind(std::string_view kind);
// The row of the first kind uploaded in that form, or none.
const MediaKindTable* media_kind_of_form(MediaUploadForm form);
// "image/gif", "image/jpeg" (jpg, jpeg) or "image/png" (png, anything else) by the name's extension in ASCII
// lower case.
std::string_view image_mime_for(const std::filesystem::path& path);
// The path's last component, or "file" when it has none or it is not UTF-8.
std::string media_file_name(const std::filesystem::path& path);
// The message the user sees when the service (or the kind's limit) refuses a file as too large.
std::string_view size_refusal_message(std::string_view kind);
inline constexpr std::string_view upload_failed_message = "Не удалось загрузить файл";

// The upload task's input, moved into it.
struct MediaUpload {
  std::string kind;
  std::filesystem::path path;
  // The file's bytes when the caller holds them already; otherwise the task reads `path` into pieces.
  std::optional<MediaPieces> pieces;
  std::string file_name;
  std::string api_base;
  std::string board_id;
  std::optional<std::string> token;
  std::string segment;
  std::string field_name;
  std::string mime;
  std::uint64_t size_bytes = 0;
  // The pixel size from an image's header; read by the task from the bytes when absent.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> image_size;
  float drop_x = 0.0f;
  float drop_y = 0.0f;
  quillmere::client::Sender<SpawnRequest> spawn_requests;
};

// A video's first frame as PNG, its pixel size and the video's duration.
struct VideoPoster {
  std::string png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float duration_secs = 0.0f;
};
using PosterExtractor = std::function<std::optional<VideoPoster>(const std::filesystem::path&, std::stop_token)>;

// What a running upload reaches besides its input.
struct MediaUploadContext {
  SharedBoardState* shared = nullptr;  // the process's when null
  std::stop_token stop;                // a stop request drops the task: nothing is sent or shown
  std::function<double()> now_ms;      // wall clock; the system clock when empty
  PosterExtractor extract_poster;      // `extract_video_poster` with the ffmpeg on PATH when empty
  // HTTP time-outs; the upload settings (10 min in all) when absent.
  std::shared_ptr<const quillmere::utils::HttpClientSettings> http_settings;
};

// Counts one upload in flight: made just after the count went up, it takes it down again when it is
// destroyed, whether the task ran to its end or was dropped before it started.
class UploadInFlight {
 public:
  explicit UploadInFlight(SharedBoardState& shared) : shared_(&shared) {}
  ~UploadInFlight();
  UploadInFlight(const UploadInFlight&) = delete;
  UploadInFlight& operator=(const UploadInFlight&) = delete;

 private:
  SharedBoardState* shared_;
};
// Adds 1 to the uploads in flight and sets the progress to 0; the guard takes the 1 off again.
std::unique_ptr<UploadInFlight> begin_upload(SharedBoardState& shared);

// The task: reads the file when needed, uploads it (a video's poster too) and sends the spawn request.
// Blocking: run it on a board's upload workers.
void upload_media(MediaUpload upload, const MediaUploadContext& context);

// ---- Its steps, each usable alone ----

// Why a file was not read: the system's text, or that it holds more than the limit.
struct MediaReadError {
  std::string text;
  bool too_large = false;
};
// Reads the file into pieces, refusing it once it turns out to hold more than `limit` bytes.
std::expected<MediaPieces, MediaReadError> read_media_pieces(const std::filesystem::path& path, std::uint64_t limit);
// Pieces of a buffer (copied once).
MediaPieces media_pieces_of(std::string_view bytes);
// The width and height of an image from its header (the format recognised from the content).
std::optional<std::pair<std::uint32_t, std::uint32_t>> image_header_size(const MediaPieces& pieces);
// What ffmpeg's diagnostics say of a video: the input's "Duration: H:MM:SS.ss" (0 when there is none or it
// is out of range), and the size of the raw frame of the "Output #0" stream's "Video: rawvideo" line.
float video_reported_duration(std::string_view diagnostics);
std::optional<std::pair<std::uint32_t, std::uint32_t>> video_output_frame_size(const std::string& diagnostics);
// The duration in seconds of audio held in memory: the container's when above 0, else the decoded samples
// over the sample rate; none when it cannot be decoded or is not above 0.
std::optional<float> audio_duration_secs(const MediaPieces& pieces);
// The ffmpeg program on PATH, or none.
std::optional<std::filesystem::path> find_ffmpeg();
// Runs `ffmpeg` (no shell) for the first frame of the video as raw RGB, with the duration it reports; the
// frame becomes an opaque PNG. None when the program is missing or any step fails; a stop request ends
// the program.
std::optional<VideoPoster> extract_video_poster(const std::filesystem::path& video,
                                                const std::optional<std::filesystem::path>& ffmpeg,
                                                std::stop_token stop = {});

// The outcome of one upload request: the answer's JSON or the error text.
using UploadOutcome = std::expected<nlohmann::json, std::string>;
// Reads an answer the way every upload does: "HTTP {status}: {message}" outside 2xx (the JSON "error"
// when it is a non-empty string, else the whole body), "upload json: {}" for a 2xx body that is not JSON.
UploadOutcome read_upload_answer(long status, std::string_view body);
// Whether a failure text is a size refusal ("413", "too large", "payload too large" in any case).
bool is_size_refusal(std::string_view error);
// The stored file's URL: "presigned_url" when a string, else "url" when a string, else empty.
std::string uploaded_url(const nlohmann::json& answer);

// The "pdf" spawn settings of the first page, or none when the answer does not describe the converted
// document (then "pdf: unexpected upload response: {}" is logged by the task).
std::optional<nlohmann::json> pdf_first_page_settings(const nlohmann::json& answer, std::string_view api_base,
                                                      float drop_x, float drop_y);

// The multipart pieces of one file part: the head (boundary, disposition, type), the file's pieces moved
// in, the tail. Fails with the builder's text when the content type is not one a header can carry.
struct MediaMultipart {
  std::string content_type;  // "multipart/form-data; boundary=…"
  std::vector<std::string> pieces;
  std::size_t first_file_piece = 1;  // index of the file's first piece in `pieces`
  std::uint64_t length = 0;
};
std::expected<MediaMultipart, std::string> multipart_file_body(std::string_view field, std::string_view file_name,
                                                              std::string_view mime, MediaPieces file,
                                                              std::string_view boundary);

// Sends one upload: POST {base}/boards/{board}/{segment} with the bearer token and the one-part form.
// `on_file_piece` is told the byte count of each file piece as the client takes it.
UploadOutcome send_upload(const quillmere::client::RestClient& client, std::string_view board_id,
                          std::string_view segment, std::string_view field, std::string_view file_name,
                          std::string_view mime, MediaPieces file, std::stop_token stop,
                          const std::function<void(std::size_t)>& on_file_piece = {});

// A board's upload workers: two threads of its own, and the stop signal that drops their tasks when the
// board goes (a running transfer is aborted, a task not yet begun is dropped unrun; either way its count
// comes off the uploads in flight).
class BoardUploadWorkers {
 public:
  BoardUploadWorkers();
  ~BoardUploadWorkers();
  BoardUploadWorkers(const BoardUploadWorkers&) = delete;
  BoardUploadWorkers& operator=(const BoardUploadWorkers&) = delete;

  // Runs `upload_media` on a worker; `counted` is released when the task ends or is dropped.
  void start(MediaUpload upload, std::unique_ptr<UploadInFlight> counted, MediaUploadContext context = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kavelo::app
