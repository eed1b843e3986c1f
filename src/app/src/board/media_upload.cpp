/*
 * Reads a media file in pieces, posts it to its board as a multipart form and turns the server's
 * JSON answer into settings for a new board element. A caller takes a count from begin_upload and
 * hands it with the upload to BoardUploadWorkers::start, whose pool runs one UploadRun per task.
 * The run looks up the rules of the kind, reads and measures the bytes, sends them and passes the
 * answer on as a spawn request. Progress, the count of uploads and messages for the user live in
 * SharedBoardState, which the worker threads share with the rest of the board. Between the long
 * steps the run checks its stop token and leaves without a message once a stop is requested.
 */
#include "kavelo/app/board/media_upload.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_host_tasks.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/input_helpers.hpp"
#include "kavelo/app/service/account_jobs.hpp"
#include "kavelo/app/service/service_call.hpp"
#include "kavelo/app/view/board_list_rules.hpp"
#include "quillmere/client/rest/rest_client.hpp"
#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/utils/clock_ms.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/http_client.hpp"
#include "quillmere/utils/text.hpp"
#include "quillmere/utils/utf8.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/view/texts/media_texts.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace kavelo::app {

namespace {

namespace media_texts = texts::media;

using nlohmann::json;
namespace utils = quillmere::utils;
namespace json_fields = quillmere::core::json_fields;

spdlog::logger& board_log() { return utils::logger("kavelo::board"); }

// RFC 9110 token characters: what a media type's type and subtype are made of.
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// An empty part is refused, so "image/" is not a media type even though no wrong character stands
// in it.
bool is_token(std::string_view text) { return !text.empty() && std::ranges::all_of(text, is_token_char); }

// Consumed text is cut from the front after each match, so inserted text is not searched again.
// `from` must not be empty, as an empty match would never move the scan forward. With "p/{n}.svg",
// "{n}" and "0" the result is "p/0.svg".
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from)) {
    out.append(text.substr(0, at)).append(to);
    text.remove_prefix(at + from.size());
  }
  out.append(text);
  return out;
}

std::uint64_t pieces_size(const MediaPieces& pieces) {
  std::uint64_t total = 0;
  for (const std::string& piece : pieces) total += piece.size();
  return total;
}

}  // namespace

// Null means either an unknown kind or a kind that has no upload rules; callers cannot tell the
// two apart.
const MediaKindTable* media_kind(std::string_view kind) {
  const ElementKindRules* rules = builtin_element_rules()->find(kind);
  return rules ? rules->upload : nullptr;
}

// The first kind with this form wins, so the order of the rules decides if several share one. The
// video path uses it to find where a poster image is uploaded.
const MediaKindTable* media_kind_of_form(MediaUploadForm form) {
  for (const ElementKindRules& rules : builtin_element_rules()->kinds()) {
    if (rules.upload && rules.upload->form == form) return rules.upload;
  }
  return nullptr;
}

// Only the file name decides, the content is not looked at. "photo.JPG" gives ".JPG", then "jpg",
// then image/jpeg; a missing or other extension falls back to image/png.
std::string_view image_mime_for(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  extension = utils::ascii_lower(extension);
  if (extension == "gif") return "image/gif";
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  return "image/png";
}

// The name ends up in JSON settings, and the JSON library throws when it serializes text that is
// not UTF-8, so such a name is replaced. A path ending in a slash has no file name and gets the
// same substitute.
std::string media_file_name(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (name.empty() || !utils::is_valid_utf8(name)) return "file";
  return name;
}

std::string_view size_refusal_message(std::string_view kind) {
  const MediaKindTable* row = media_kind(kind);
  if (row && !row->size_refusal.empty()) return row->size_refusal;
  return media_texts::kFileTooLarge;
}

// Undoes the increment made in begin_upload, so the count stays right on whatever path the object
// is destroyed.
UploadInFlight::~UploadInFlight() { shared_->upload_count.fetch_sub(1); }

// The count goes up here, before the task is queued, so a waiting upload is already counted. The
// percentage is a single value for all uploads of this state, and a new one sets it back to 0.
std::unique_ptr<UploadInFlight> begin_upload(SharedBoardState& shared) {
  shared.upload_count.fetch_add(1);
  shared.upload_percent.store(0);
  return std::make_unique<UploadInFlight>(shared);
}

// The limit is tested while reading, so an oversized file is given up at most one piece past it
// instead of being loaded whole. A file of exactly `limit` bytes passes, and an empty file gives
// an empty list without an error.
std::expected<MediaPieces, MediaReadError> read_media_pieces(const std::filesystem::path& path, std::uint64_t limit) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return std::unexpected(MediaReadError{fmt::format("{}: {}", path.string(), std::generic_category().message(errno))});
  }
  MediaPieces pieces;
  std::uint64_t total = 0;
  std::optional<MediaReadError> failure;
  while (true) {
    // Each round needs a new buffer because the previous one was moved into the list.
    std::string piece(media_piece_size, '\0');
    const std::size_t got = std::fread(piece.data(), 1, piece.size(), file);
    // fread returns 0 both at the end and on failure; only ferror tells them apart.
    if (got == 0) {
      if (std::ferror(file) != 0) failure = MediaReadError{fmt::format("{}: read error", path.string())};
      break;
    }
    total += got;
    if (total > limit) {
      // The flag marks a size refusal, which the caller shows to the user, while other read
      // failures are just logged.
      failure = MediaReadError{fmt::format("{}: more than {} bytes", path.string(), limit), true};
      break;
    }
    piece.resize(got);
    pieces.push_back(std::move(piece));
    // A short read at the end of the file saves another round. A short read for another reason
    // goes round again, where the check for 0 bytes looks at the error state.
    if (got < media_piece_size && std::feof(file) != 0) break;
  }
  std::fclose(file);
  if (failure) return std::unexpected(std::move(*failure));
  return pieces;
}

// The reserve rounds up: 10 bytes in pieces of 4 would need (10 + 3) / 4 = 3, holding 4, 4 and 2
// bytes. substr shortens the last piece by itself, and empty input gives no pieces.
MediaPieces media_pieces_of(std::string_view bytes) {
  MediaPieces pieces;
  pieces.reserve((bytes.size() + media_piece_size - 1) / media_piece_size);
  for (std::size_t at = 0; at < bytes.size(); at += media_piece_size) {
    pieces.emplace_back(bytes.substr(at, media_piece_size));
  }
  return pieces;
}

// The status is written into the error text because the outcome carries nothing else, and
// is_size_refusal later looks for it there.
UploadOutcome read_upload_answer(long status, std::string_view body) {
  if (!is_success_status(status)) {
    std::string message(body);
    // A JSON body with a non-empty "error" string supplies the message; any other body is quoted
    // as it came.
    if (auto value = quillmere::core::json_decode::parse_outside_json(body)) {
      if (auto error = json_fields::optional_string(*value, "error"); error && !error->empty()) message = std::move(*error);
    }
    return std::unexpected(fmt::format("HTTP {}: {}", status, message));
  }
  auto value = quillmere::core::json_decode::parse_outside_json(body);
  if (!value) return std::unexpected(fmt::format("upload json: {}", value.error()));
  return std::move(*value);
}

// Works on the text alone: a refusal with status 413 arrives as "HTTP 413: ..." from
// read_upload_answer and matches by its number, whatever the server wrote after it.
bool is_size_refusal(std::string_view error) {
  const std::string lower = unicode_lower(error);
  return lower.find("413") != std::string::npos || lower.find("too large") != std::string::npos ||
         lower.find("payload too large") != std::string::npos;
}

// The presigned address has priority over the plain one. For the main file, finish treats an empty
// result as a failed upload; for a poster it is stored as it is.
std::string uploaded_url(const json& answer) {
  if (auto presigned = json_fields::optional_string(answer, "presigned_url")) return std::move(*presigned);
  return json_fields::string_or(answer, "url");
}

// Gives nothing unless the answer names a document, a page template and at least one page, so that
// no element is spawned without a page to show.
std::optional<json> pdf_first_page_settings(const json& answer, std::string_view api_base, float drop_x, float drop_y) {
  const auto doc_id = json_fields::optional_string(answer, "docId");
  const auto page_template = json_fields::optional_string(answer, "pageSvgUrlTemplate");
  if (!doc_id || !page_template) return std::nullopt;
  // A count beyond the signed range is no page count either.
  const std::optional<std::int64_t> count = json_fields::optional_int64(answer, "pageCount");
  if (!count || *count < 1) return std::nullopt;
  const std::int64_t page_count = *count;

  std::string url_template = *page_template;
  if (!url_template.starts_with("http://") && !url_template.starts_with("https://")) {
    // An empty template would only name the API base itself.
    if (url_template.empty()) return std::nullopt;
    // The template brings its own leading slash, as none is added: a base ending in "/api/" and a
    // template "/docs/7/{n}.svg" join to "/api/docs/7/{n}.svg".
    std::string_view base = api_base;
    while (base.ends_with('/')) base.remove_suffix(1);
    url_template = std::string(base) + url_template;
  }
  if (url_template.empty()) return std::nullopt;

  json settings = json::object();
  settings["docId"] = *doc_id;
  settings["pageIndex"] = 0;
  settings["pageCount"] = page_count;
  // The fallback sizes apply when the answer names no page size.
  settings["width"] = json_fields::number_or(answer, "pageWidth", 595.5);
  settings["height"] = json_fields::number_or(answer, "pageHeight", 842.25);
  // The first page has index 0, so its address is the template with "{n}" replaced by 0. The
  // template itself is kept beside it with the placeholder, from which addresses of other pages
  // can be made.
  settings["svgUrl"] = replace_all(url_template, "{n}", "0");
  settings["urlTemplate"] = url_template;
  settings["sourceObjectKey"] = json_fields::string_or(answer, "sourceObjectKey");
  settings["sourceName"] = json_fields::string_or(answer, "sourceName");
  settings["x"] = drop_x;
  settings["y"] = drop_y;
  settings["spawn"] = true;
  return settings;
}

// Lays out the form as one head piece, the file's pieces moved in without copying, and one closing
// piece. The boundary must not occur in the file's bytes; it is not searched for here.
std::expected<MediaMultipart, std::string> multipart_file_body(std::string_view field, std::string_view file_name,
                                                              std::string_view mime, MediaPieces file,
                                                              std::string_view boundary) {
  const std::size_t slash = mime.find('/');
  // The type is written into the part's header without quoting, so both halves must be plain
  // tokens. "image/png" passes, while "image/png; q=1" fails on the semicolon and a line break
  // could not get through either.
  if (slash == std::string_view::npos || !is_token(mime.substr(0, slash)) || !is_token(mime.substr(slash + 1))) {
    return std::unexpected(fmt::format("invalid content type \"{}\"", mime));
  }
  MediaMultipart body;
  body.content_type = fmt::format("multipart/form-data; boundary={}", boundary);
  body.pieces.reserve(file.size() + 2);
  body.pieces.push_back(fmt::format("--{}\r\nContent-Disposition: form-data; name={}; filename={}\r\nContent-Type: {}\r\n\r\n",
                                    boundary, quoted_form_parameter(field), quoted_form_parameter(file_name), mime));
  // Piece 0 is the head, so the file's pieces have the indexes 1 to file.size().
  body.first_file_piece = 1;
  for (std::string& piece : file) body.pieces.push_back(std::move(piece));
  // The line break before the boundary belongs to the delimiter and not to the file, so the
  // received file does not grow by two bytes.
  body.pieces.push_back(fmt::format("\r\n--{}--\r\n", boundary));
  // Summed only after the closing piece is in, since the length covers head, file and end.
  body.length = pieces_size(body.pieces);
  return body;
}

// Blocks until the answer is in or the transfer fails. Each failure comes back as text with a
// prefix for its stage, and an HTTP refusal keeps its status in that text.
UploadOutcome send_upload(const quillmere::client::RestClient& client, std::string_view board_id,
                          std::string_view segment, std::string_view field, std::string_view file_name,
                          std::string_view mime, MediaPieces file, std::stop_token stop,
                          const std::function<void(std::size_t)>& on_file_piece) {
  // Counted before `file` is moved into the body, after which its size no longer tells anything.
  const std::size_t file_pieces = file.size();
  auto body = multipart_file_body(field, file_name, mime, std::move(file), random_form_boundary());
  if (!body) return std::unexpected(fmt::format("multipart part: {}", body.error()));

  // Each segment percent-encoded: an id holding "/" or "?" stays one segment of this board's path.
  utils::HttpRequest request =
      quillmere::client::with_bearer_auth(client.http_post(service_url(client.base_url(), {"boards", board_id, segment})),
                                          client);
  utils::add_request_header(request, "Content-Type", body->content_type);
  // The body of a refusal is wanted too, because read_upload_answer takes the server's message
  // from it.
  request.read_error_body = true;
  // The sizes are kept apart because the pieces themselves are moved into the request, and the
  // progress callback still needs their lengths.
  std::vector<std::size_t> sizes;
  sizes.reserve(body->pieces.size());
  request.body_pieces.reserve(body->pieces.size());
  for (std::string& piece : body->pieces) {
    sizes.push_back(piece.size());
    request.body_pieces.push_back({std::move(piece), {}});
  }
  if (on_file_piece) {
    const std::size_t first = body->first_file_piece;
    // Only file bytes count as progress: with 3 file pieces the indexes 1 to 3 are reported, while
    // the head at 0 and the end at 4 are passed over. The references captured here are valid only
    // until this function returns.
    request.on_piece_taken = [&on_file_piece, &sizes, first, file_pieces](std::size_t index) {
      if (index >= first && index < first + file_pieces) on_file_piece(sizes[index]);
    };
  }
  auto sent = utils::http_send(request, std::move(stop));
  if (!sent) return std::unexpected(fmt::format("upload request: {}", utils::error_chain_text(sent.error())));
  // A success whose body broke off is still a failure, as the address of the uploaded file would
  // be missing.
  if (is_success_status(sent->status) && sent->body_error) {
    return std::unexpected(fmt::format("upload json: {}", utils::error_chain_text(*sent->body_error)));
  }
  // A refusal whose body could not be read counts as one with an empty body.
  const std::string_view text = sent->body_error ? std::string_view()
                                                 : std::string_view(reinterpret_cast<const char*>(sent->body.data()),
                                                                    sent->body.size());
  return read_upload_answer(sent->status, text);
}

namespace {

// One run of the task; `stop` drops it at the next step.
class UploadRun {
 public:
  // The context is held by reference and must outlive the run. Without a state of its own in the
  // context, the run reports to the common board state.
  UploadRun(MediaUpload upload, const MediaUploadContext& context)
      : upload_(std::move(upload)),
        context_(context),
        shared_(context.shared ? *context.shared : shared_board_state()) {}

  void run() {
    const MediaKindTable* row = media_kind(upload_.kind);
    form_ = row ? row->form : MediaUploadForm::File;
    if (row == nullptr) {
      board_log().warn("media upload skipped: unknown kind {}", upload_.kind);
      return;
    }
    if (dropped()) return;
    MediaPieces pieces;
    // Bytes handed in are taken as they are; the size limit of the kind is applied only when the
    // file is read here.
    if (upload_.pieces) {
      pieces = std::move(*upload_.pieces);
    } else {
      auto read = read_media_pieces(upload_.path, row->size_limit);
      if (!read) {
        if (read.error().too_large) {
          refuse(read.error().text, size_refusal_message(upload_.kind));
        } else {
          board_log().warn("media read failed: {}", read.error().text);
        }
        return;
      }
      pieces = std::move(*read);
    }
    upload_.size_bytes = pieces_size(pieces);
    // Picture size and audio duration must be taken now, because the pieces are moved into the
    // request below. Unreadable audio counts as 0 seconds.
    if (form_ == MediaUploadForm::Image && !upload_.image_size) upload_.image_size = image_header_size(pieces);
    float duration = 0.0f;
    if (form_ == MediaUploadForm::Audio) duration = audio_duration_secs(pieces).value_or(0.0f);

    std::shared_ptr<const utils::HttpClientSettings> settings = context_.http_settings;
    if (!settings) settings = std::make_shared<utils::HttpClientSettings>(quillmere::client::upload_http_settings());
    auto client = quillmere::client::RestClient::create(upload_.api_base, upload_.token, *settings);
    if (!client) {
      board_log().warn("media client build failed: {}", client.error());
      return;
    }

    shared_.upload_percent.store(0);
    const std::uint64_t total = upload_.size_bytes;
    std::uint64_t taken = 0;
    const auto on_piece = [this, total, &taken](std::size_t length) {
      taken += length;
      // Multiplying before dividing keeps the fraction: 500 of 2000 bytes gives 50000 / 2000 = 25.
      // An empty file stays at 0 instead of dividing by zero.
      const std::uint64_t percent = total == 0 ? 0 : std::min(total, taken) * 100 / total;
      shared_.upload_percent.store(static_cast<std::uint32_t>(percent));
    };
    // The pieces go into the request and are released with it.
    UploadOutcome outcome = send_upload(*client, upload_.board_id, upload_.segment, upload_.field_name,
                                        upload_.file_name, upload_.mime, std::move(pieces), context_.stop, on_piece);
    // Checked before the outcome, since a stopped transfer may also come back as an error and the
    // user should not be told of it.
    if (dropped()) return;
    if (!outcome) {
      const std::string_view shown = is_size_refusal(outcome.error()) ? size_refusal_message(upload_.kind)
                                                                       : upload_failed_message;
      refuse(outcome.error(), shown);
      return;
    }
    finish(*client, *outcome, duration);
  }

 private:
  bool dropped() const { return context_.stop.stop_requested(); }

  double now_ms() const { return context_.now_ms ? context_.now_ms() : utils::now_ms(utils::system_clock()); }

  // The message gets a deadline 6000 ms from now, on the same clock that now_ms reads.
  void flash(std::string_view text) { shared_.set_flash_message(std::string(text), now_ms() + 6000.0); }

  void refuse(const std::string& error, std::string_view shown) {
    board_log().warn("media upload failed: {}", error);
    flash(shown);
  }

  void spawn(json settings) {
    // A board that is gone takes nothing: the send fails silently.
    upload_.spawn_requests.send(SpawnRequest{upload_.kind, std::move(settings)});
  }

  // PDF answers have a shape of their own and are handled first; every other form needs an
  // address, without which nothing is spawned.
  void finish(const quillmere::client::RestClient& client, const json& answer, float duration) {
    if (form_ == MediaUploadForm::Pdf) {
      auto settings = pdf_first_page_settings(answer, upload_.api_base, upload_.drop_x, upload_.drop_y);
      if (!settings) {
        // The replace handler matters here: the default one throws on invalid UTF-8, and logging
        // the answer must not end the task.
        board_log().warn("pdf: unexpected upload response: {}", answer.dump(-1, ' ', false, json::error_handler_t::replace));
        // The progress notice just vanishes otherwise: the user is told the file did not arrive.
        flash(upload_failed_message);
        return;
      }
      spawn(std::move(*settings));
      return;
    }
    const std::string url = uploaded_url(answer);
    if (url.empty()) {
      board_log().warn("media upload returned no url");
      flash(upload_failed_message);
      return;
    }
    json settings = json::object();
    settings["url"] = url;
    settings["object_key"] = json_fields::string_or(answer, "object_key");
    if (form_ == MediaUploadForm::Video) {
      // A missing poster does not end up here as false; only a requested stop does, so a video
      // without a poster is still spawned.
      if (!add_video_poster(client, settings)) return;
    } else if (form_ == MediaUploadForm::Image) {
      // An image whose size could not be found gets 400 by 300, so the element still has an
      // extent.
      const auto [width, height] =
          upload_.image_size ? fit_size_within(upload_.image_size->first, upload_.image_size->second, 800)
                             : std::pair<std::uint32_t, std::uint32_t>{400, 300};
      settings["filename"] = upload_.file_name;
      settings["width"] = width;
      settings["height"] = height;
    } else if (form_ == MediaUploadForm::Audio) {
      settings["filename"] = upload_.file_name;
      settings["duration"] = static_cast<double>(duration);
    } else {
      // This form uses the key "fileName", while images, audio and video use "filename"; whatever
      // reads the settings depends on the difference.
      settings["fileName"] = upload_.file_name;
      settings["sizeBytes"] = upload_.size_bytes;
    }
    settings["spawn"] = true;
    if (form_ != MediaUploadForm::Video) {
      board_log().info("media {} uploaded → spawning (url_len={})", upload_.kind, url.size());
    }
    spawn(std::move(settings));
  }

  // The poster's fields, size and duration; false when the task was dropped meanwhile.
  bool add_video_poster(const quillmere::client::RestClient& client, json& settings) {
    // Every failure below leaves the defaults in place: empty poster address and key, 320 by 180,
    // duration 0.
    std::optional<VideoPoster> poster;
    if (context_.extract_poster) {
      poster = context_.extract_poster(upload_.path, context_.stop);
    } else {
      poster = extract_video_poster(upload_.path, find_ffmpeg(), context_.stop);
    }
    if (dropped()) return false;
    std::string poster_url;
    std::string poster_key;
    std::pair<std::uint32_t, std::uint32_t> size{320, 180};
    float duration = 0.0f;
    if (!poster) {
      board_log().warn("video poster extraction failed");
    } else {
      // The poster goes up as an image would.
      const MediaKindTable* image = media_kind_of_form(MediaUploadForm::Image);
      // No progress callback is passed, so the shown percentage stays where the video's own upload
      // left it.
      UploadOutcome uploaded =
          image ? send_upload(client, upload_.board_id, image->segment, image->field_name, "poster.png", "image/png",
                              media_pieces_of(poster->png), context_.stop)
                : UploadOutcome(std::unexpected(std::string("no image upload for the poster")));
      if (dropped()) return false;
      if (!uploaded) {
        board_log().warn("video poster upload failed: {}", uploaded.error());
      } else {
        poster_url = uploaded_url(*uploaded);
        poster_key = json_fields::string_or(*uploaded, "object_key");
      }
      // Size and duration come from the extracted picture, so they are right even when uploading
      // it failed and only its address is empty.
      size = fit_size_within(poster->width, poster->height, 480);
      duration = poster->duration_secs;
    }
    settings["filename"] = upload_.file_name;
    settings["poster_url"] = poster_url;
    settings["poster_object_key"] = poster_key;
    settings["width"] = size.first;
    settings["height"] = size.second;
    settings["duration"] = static_cast<double>(duration);
    return true;
  }

  MediaUpload upload_;
  MediaUploadForm form_ = MediaUploadForm::File;
  // A reference, not a copy: in the pool the task's closure owns the context until upload_media
  // has returned.
  const MediaUploadContext& context_;
  SharedBoardState& shared_;
};

}  // namespace

// Does the whole upload on the calling thread and returns when it is finished, refused or dropped.
void upload_media(MediaUpload upload, const MediaUploadContext& context) { UploadRun(std::move(upload), context).run(); }

struct BoardUploadWorkers::Impl {
  std::stop_source stop;
  // Two threads let two uploads run at once; further ones wait in the pool's queue.
  boost::asio::thread_pool pool{2};
};

BoardUploadWorkers::BoardUploadWorkers() : impl_(std::make_unique<Impl>()) {}

BoardUploadWorkers::~BoardUploadWorkers() {
  // Running transfers abort, tasks not yet begun are dropped with their counts, then the threads end.
  impl_->stop.request_stop();
  // Stopping the pool keeps queued tasks from starting, and the stop request before it lets
  // running ones end early; otherwise the join could last as long as a whole transfer. Dropped
  // tasks still lower the upload count, so the shared state must outlive the workers.
  impl_->pool.stop();
  impl_->pool.join();
}

void BoardUploadWorkers::start(MediaUpload upload, std::unique_ptr<UploadInFlight> counted, MediaUploadContext context) {
  // Replaces whatever token the caller had set, so that the destructor can reach each task started
  // here.
  context.stop = impl_->stop.get_token();
  boost::asio::post(impl_->pool, [upload = std::move(upload), counted = std::move(counted),
                                  context = std::move(context)]() mutable {
    upload_media(std::move(upload), context);
    // The count falls as soon as the upload is over instead of when the closure is destroyed. A
    // task that never runs lowers it through the captured pointer.
    counted.reset();
  });
}

}  // namespace kavelo::app
