/*
 * Builds the jobs that get a board's media from the service: one passes on a video's address, one
 * loads audio bytes and one saves a file to disk. All three pick their address through
 * choose_source, which prefers a presigned address for the stored object and falls back to the
 * plain one. Each builder first copies its arguments into the job's inputs, with the token reduced
 * to present or absent, then moves them into the closure. No request is sent until that closure
 * runs. A failed fetch ends in an empty result or a log line, not in an error for the caller.
 */
#include "kavelo/app/service/media_jobs.hpp"
#include "kavelo/app/service/service_call.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/client/rest/percent_encode.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "quillmere/utils/net/fetch.hpp"

namespace kavelo::app {

namespace {

using nlohmann::json;

// No transport, a failed send, a non-success status and an answer without a string under "url" all
// give nullopt, so the caller needs just one fallback path.
std::optional<std::string> presigned_url(const std::string& api_base, const std::optional<std::string>& token,
                                         const std::string& board_id, const std::string& object_key,
                                         const ServiceTransport& transport) {
  if (!transport) return std::nullopt;
  std::string url = service_url(api_base, {"boards", board_id, "files", "presign"});
  url += "?key=";
  // The key goes into the query string, so it is encoded here; service_url encodes only the path
  // segments it is given.
  url += quillmere::client::percent_encode(object_key);
  const auto answer = transport(service_request("GET", std::move(url), token));
  if (!answer || !is_success_status(answer->status)) return std::nullopt;
  // With exceptions turned off, malformed JSON gives a discarded value, which is not an object and
  // so fails the next check.
  const json body = json::parse(answer->body, nullptr, false);
  if (!body.is_object()) return std::nullopt;
  const auto found = body.find("url");
  if (found == body.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The scheme is matched without regard to case, so HTTPS in capitals passes while ftp or a
// relative path does not. A CR or LF anywhere in the address refuses it too.
bool is_web_url(std::string_view url) {
  const auto starts = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      const char c = url[i];
      // Only the address's letter is lowered, so the prefixes given to this lambda must be in
      // lower case.
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
    }
    return true;
  };
  return (starts("http://") || starts("https://")) && url.find_first_of("\r\n") == std::string_view::npos;
}

// The OS's error text of a failed write, or none when every byte is on disk.
std::optional<std::string> write_whole_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  // O_TRUNC empties an existing target at once, so a failure further down leaves a partial file,
  // not the old contents.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::string(std::strerror(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    // A write may take fewer bytes than asked: if it takes 4 of 10, the next pass starts at offset
    // 4 and asks for the other 6. An empty span skips the loop and leaves an empty file.
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The text is taken before close, which may change errno.
      const std::string error = std::strerror(errno);
      (void)::close(fd);
      return error;
    }
    written += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts as well.
  if (::close(fd) != 0) return std::string(std::strerror(errno));
  return std::nullopt;
}

// At most one of the two strings is filled. Both empty means there was no address at all, which
// download_file treats differently from a refused one.
struct SourceChoice {
  std::string url;       // empty when there is none to fetch
  std::string refused;  // the chosen address when it was not a web URL (never logged: it may carry a signature)
};

SourceChoice choose_source(const std::string& api_base, const std::optional<std::string>& token,
                           const std::string& board_id, const std::string& object_key, const std::string& plain_url,
                           const ServiceTransport& transport) {
  std::string chosen = plain_url;
  if (!object_key.empty()) {
    // The plain address stays in place when there is no object key or the presign request fails.
    if (auto presigned = presigned_url(api_base, token, board_id, object_key, transport)) chosen = std::move(*presigned);
  }
  if (chosen.empty()) return {};
  std::string resolved = quillmere::utils::resolve_url(chosen);
  // The check is made on the resolved address, since that is the one fetched, while refused keeps
  // the address as it was chosen. That text cannot be empty here, so a non-empty refused is a
  // reliable sign of a refusal.
  if (!is_web_url(resolved)) return SourceChoice{{}, std::move(chosen)};
  return SourceChoice{std::move(resolved), {}};
}

}  // namespace

// Expects an address that is already resolved, as choose_source returns it. The error text is
// passed on to the caller.
MediaFetcher cached_media_fetcher() {
  return [](const std::string& url) -> std::expected<std::vector<std::uint8_t>, std::string> {
    return quillmere::utils::fetch_resolved_url(url);
  };
}

// Drops the refused text, so a refused address and a missing one both come back as an empty
// string.
std::string choose_media_source(const std::string& api_base, const std::optional<std::string>& token,
                                const std::string& board_id, const std::string& object_key,
                                const std::string& plain_url, const ServiceTransport& transport) {
  return choose_source(api_base, token, board_id, object_key, plain_url, transport).url;
}

Job resolve_video_source(std::string api_base, std::optional<std::string> token, std::string board_id,
                         std::string object_key, std::string url, std::uint64_t element, float duration,
                         ServiceTransport transport) {
  // The inputs are copied before the closure below moves the same strings away; the other order
  // would record empty values.
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)}, {"board_id", board_id},
                               {"object_key", object_key}, {"url", url}, {"element", std::to_string(element)},
                               {"duration", fmt::format("{}", duration)}};
  return Job{"resolve_video_source", std::move(inputs), {},
             [api_base = std::move(api_base), token = std::move(token), board_id = std::move(board_id),
              object_key = std::move(object_key), url = std::move(url), element, duration,
              transport = std::move(transport)] {
               std::string source = choose_media_source(api_base, token, board_id, object_key, url, transport);
               return make_message<msg::VideoSourceResolved>(std::move(source), element, duration);
             }};
}

Job load_audio_bytes(std::string api_base, std::optional<std::string> token, std::string board_id,
                     std::string object_key, std::string url, std::uint64_t element, float duration,
                     ServiceTransport transport, MediaFetcher fetcher) {
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)}, {"board_id", board_id},
                               {"object_key", object_key}, {"url", url}, {"element", std::to_string(element)},
                               {"duration", fmt::format("{}", duration)}};
  return Job{"load_audio_bytes", std::move(inputs), {},
             [api_base = std::move(api_base), token = std::move(token), board_id = std::move(board_id),
              object_key = std::move(object_key), url = std::move(url), element, duration,
              transport = std::move(transport), fetcher = std::move(fetcher)] {
               Bytes bytes;
               const std::string source = choose_media_source(api_base, token, board_id, object_key, url, transport);
               // The bytes stay empty when there is no address, no fetcher or a failed fetch. The
               // message goes out in each case and does not say which it was.
               if (!source.empty() && fetcher) {
                 if (auto body = fetcher(source)) bytes = std::move(*body);
               }
               return make_message<msg::AudioBytesLoaded>(std::move(bytes), element, duration);
             }};
}

// Each path of the closure ends in a plain Tick, so this job tells of a failed download only
// through the log.
Job download_file(std::string api_base, std::optional<std::string> token, std::string board_id,
                  std::string object_key, std::string url, std::filesystem::path target, ServiceTransport transport,
                  MediaFetcher fetcher) {
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)}, {"board_id", board_id},
                               {"object_key", object_key}, {"url", url}, {"path", target.string()}};
  return Job{"download_file", std::move(inputs), {},
             [api_base = std::move(api_base), token = std::move(token), board_id = std::move(board_id),
              object_key = std::move(object_key), url = std::move(url), target = std::move(target),
              transport = std::move(transport), fetcher = std::move(fetcher)] {
               const SourceChoice source = choose_source(api_base, token, board_id, object_key, url, transport);
               if (!source.refused.empty()) {
                 quillmere::utils::logger("kavelo").warn("download fetch failed: {}", "not a web address");
                 return make_message<msg::Tick>();
               }
               // Having nothing to fetch ends quietly, unlike a refused address, which is logged.
               if (source.url.empty() || !fetcher) return make_message<msg::Tick>();
               auto body = fetcher(source.url);
               if (!body) {
                 quillmere::utils::logger("kavelo").warn("download fetch failed: {}", body.error());
                 return make_message<msg::Tick>();
               }
               if (const auto failed = write_whole_file(target, *body)) {
                 quillmere::utils::logger("kavelo").warn("download write failed: {}", *failed);
               }
               return make_message<msg::Tick>();
             }};
}

}  // namespace kavelo::app
