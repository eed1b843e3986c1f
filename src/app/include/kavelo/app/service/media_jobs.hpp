#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kavelo/app/service/service_call.hpp"
#include "kavelo/app/update/task.hpp"

// The content of media, document and file elements, named by an object key of the service's file storage
// (exchanged for a presigned download URL) and a plain URL. A failed presign falls back to the plain URL
// without a word; none of these jobs yields an error.
namespace kavelo::app {

// The body of a URL (absolute, or relative to the asset base), or the failure text.
using MediaFetcher = std::function<std::expected<std::vector<std::uint8_t>, std::string>(const std::string& url)>;
// Through the shared cached fetch.
MediaFetcher cached_media_fetcher();

// Where an element's content comes from: the presigned URL of the object key when the service gives one,
// else the plain URL; no request without a key. The URL is what it resolves to against the asset base, and
// only a web URL counts: element data is written by any member of a board, and a "file:" or other local
// address would read this machine's files. Anything else is the empty text.
std::string choose_media_source(const std::string& api_base, const std::optional<std::string>& token,
                                const std::string& board_id, const std::string& object_key,
                                const std::string& plain_url, const ServiceTransport& transport);

// "resolve_video_source": VideoSourceResolved with the URL (empty when there is none), the element and its
// duration.
Job resolve_video_source(std::string api_base, std::optional<std::string> token, std::string board_id,
                         std::string object_key, std::string url, std::uint64_t element, float duration,
                         ServiceTransport transport);

// "load_audio_bytes": AudioBytesLoaded with the bytes (empty when nothing could be loaded), the element and
// its duration.
Job load_audio_bytes(std::string api_base, std::optional<std::string> token, std::string board_id,
                     std::string object_key, std::string url, std::uint64_t element, float duration,
                     ServiceTransport transport, MediaFetcher fetcher);

// "download_file": fetches the content and writes it to the path in one write, replacing what was there;
// logs "download fetch failed: {}" or "download write failed: {}" (target "kavelo") and answers Tick.
Job download_file(std::string api_base, std::optional<std::string> token, std::string board_id,
                  std::string object_key, std::string url, std::filesystem::path target, ServiceTransport transport,
                  MediaFetcher fetcher);

}  // namespace kavelo::app
