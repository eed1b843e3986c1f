#include "quillmere/utils/net/http_client.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <array>
#include <new>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "quillmere/utils/net/asset_settings.hpp"
#include "quillmere/utils/text.hpp"
#include "curl_library.hpp"

namespace quillmere::utils {
namespace {

constexpr long max_redirects = 10;
constexpr const char* allowed_protocols = "http,https";

struct ReasonPhrase {
  long code;
  std::string_view phrase;
};

constexpr std::array<ReasonPhrase, 61> reason_phrases{{
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
}};

// What a client or request says when libcurl could not be loaded.
NetError library_error(const std::string& cause) { return NetError{"cannot load the HTTP library", {cause}}; }

// With `prefix_is_lower` the prefix is already lower case and only the text is folded.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix, bool prefix_is_lower = true) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char expected = prefix_is_lower ? prefix[i] : ascii_lower(prefix[i]);
    if (ascii_lower(text[i]) != expected) return false;
  }
  return true;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && starts_with_ignoring_case(a, b, /*prefix_is_lower=*/false);
}

// A header value without its surrounding blanks and the line's own CR LF.
std::string_view trim_blanks(std::string_view text) { return trim_trailing(trim_leading(text, spaces_and_tabs), " \t\r\n"); }

bool is_token_character(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_header_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), is_token_character);
}

// Tab is the only control character a header value may hold; CR and LF would start another header.
bool is_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

// State of one transfer, seen by curl's callbacks.
struct Transfer {
  CURL* handle = nullptr;
  std::stop_token stop;
  std::vector<std::uint8_t> body;
  std::vector<std::pair<std::string, std::string>> headers;  // of the latest response head
  long status = 0;
  bool saw_location = false;
  bool final_head = false;      // a 2xx head arrived; what follows is its body
  bool status_refused = false;  // a final head outside 2xx arrived; the transfer was stopped there
  bool read_error_body = false;  // a final head outside 2xx is read to its end as well
};

// Feeds a request's body pieces to curl in order, opening each file when its turn comes.
struct PieceReader {
  const std::vector<BodyPiece>* pieces = nullptr;
  const std::function<void(std::size_t)>* on_taken = nullptr;
  std::size_t index = 0;
  bool announced = false;  // the current piece was reported as taken
  std::size_t offset = 0;  // within the current piece's bytes
  std::FILE* file = nullptr;
  bool failed = false;

  ~PieceReader() {
    if (file != nullptr) std::fclose(file);
  }

  std::size_t read(char* out, std::size_t room) {
    while (index < pieces->size()) {
      const BodyPiece& piece = (*pieces)[index];
      if (piece.file_path.empty()) {
        const std::size_t left = piece.bytes.size() - offset;
        if (left == 0) {
          next();
          continue;
        }
        announce();
        const std::size_t taken = std::min(left, room);
        std::memcpy(out, piece.bytes.data() + offset, taken);
        offset += taken;
        return taken;
      }
      if (file == nullptr) file = std::fopen(piece.file_path.c_str(), "rb");
      if (file == nullptr) {
        failed = true;
        return CURL_READFUNC_ABORT;
      }
      const std::size_t got = std::fread(out, 1, room, file);
      if (got > 0) {
        announce();
        return got;
      }
      if (std::ferror(file) != 0) {
        failed = true;
        return CURL_READFUNC_ABORT;
      }
      next();
    }
    return 0;
  }

  void announce() {
    if (announced) return;
    announced = true;
    if (on_taken != nullptr && *on_taken) (*on_taken)(index);
  }

  void next() {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    offset = 0;
    announced = false;
    ++index;
  }

  static std::size_t on_read(char* out, std::size_t size, std::size_t count, void* data) {
    return static_cast<PieceReader*>(data)->read(out, size * count);
  }
};

// The streamed body's length, the files' sizes read now: curl announces it before sending.
std::expected<curl_off_t, NetError> pieces_length(const std::vector<BodyPiece>& pieces) {
  curl_off_t total = 0;
  for (const BodyPiece& piece : pieces) {
    if (piece.file_path.empty()) {
      total += static_cast<curl_off_t>(piece.bytes.size());
      continue;
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(piece.file_path, error);
    if (error) return std::unexpected(NetError{fmt::format("builder error: body file: {}", error.message()), {}});
    total += static_cast<curl_off_t>(size);
  }
  return total;
}

void reserve_for_content_length(Transfer& transfer) {
  const Curl& curl = loaded_curl();
  curl_off_t length = -1;
  if (curl.curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return;
  // A declared length is only a hint from the peer: never reserve more than a sane amount up front.
  constexpr curl_off_t reserve_limit = 64 * 1024 * 1024;
  try {
    if (length > 0) transfer.body.reserve(static_cast<std::size_t>(std::min(length, reserve_limit)));
  } catch (const std::bad_alloc&) {
    // Reserving is only an optimisation.
  }
}

// The statuses whose Location curl follows.
bool is_followed_redirect(long code) {
  return code == 300 || code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// Decides at the end of each response head whether it is the final one: interim 1xx heads and redirects
// that curl follows are skipped; a final head outside 2xx ends the transfer before its body.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  const Curl& curl = loaded_curl();
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (transfer.final_head) return length;  // trailers
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    transfer.saw_location = false;
    transfer.headers.clear();
  } else if (line != "\r\n" && line != "\n" && line.find(':') != std::string_view::npos) {
    if (starts_with_ignoring_case(line, "location:")) transfer.saw_location = true;
    const auto colon = line.find(':');
    try {
      transfer.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim_blanks(line.substr(colon + 1))));
    } catch (const std::bad_alloc&) {
      return 0;
    }
  } else if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl.curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200) return length;
    if (is_followed_redirect(code) && transfer.saw_location) return length;
    transfer.status = code;
    if (code <= 299 || transfer.read_error_body) {
      transfer.final_head = true;
      reserve_for_content_length(transfer);
      return length;
    }
    transfer.status_refused = true;
    return 0;
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (!transfer.final_head) return length;
  // No exception may unwind through curl's frames: a body too large for memory aborts the transfer.
  try {
    transfer.body.insert(transfer.body.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return length;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& transfer = *static_cast<Transfer*>(user);
  return transfer.stop.stop_requested() ? 1 : 0;
}

NetError transfer_error(std::string text, CURLcode code, const char* detail) {
  NetError error{std::move(text), {loaded_curl().curl_easy_strerror(code)}};
  std::string_view detail_text(detail);
  while (detail_text.ends_with('\n')) detail_text.remove_suffix(1);
  if (!detail_text.empty() && detail_text != error.causes.front()) error.causes.emplace_back(detail_text);
  return error;
}

}  // namespace

struct HttpClient::Impl {
  std::optional<HttpClientSettings> settings;  // none: the transport's defaults
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;

  // Easy handles keep their own connection caches between transfers, so a returned handle is the pool of
  // the connections it opened. libcurl cannot share one connection cache between concurrent threads.
  std::mutex idle_mutex;
  std::vector<CURL*> idle_handles;

  // Handles and the share exist only once the library has been loaded.
  ~Impl() {
    if (idle_handles.empty() && share == nullptr) return;
    const Curl& curl = loaded_curl();
    for (CURL* handle : idle_handles) curl.curl_easy_cleanup(handle);
    if (share != nullptr) curl.curl_share_cleanup(share);
  }

  std::size_t idle_limit() const { return settings ? std::max<std::size_t>(settings->max_idle_connections, 1) : 8; }

  CURL* acquire() {
    const Curl& curl = loaded_curl();
    {
      std::lock_guard lock(idle_mutex);
      if (!idle_handles.empty()) {
        CURL* handle = idle_handles.back();
        idle_handles.pop_back();
        // curl_easy_reset forgets the cookie file names given to the handle without freeing them (libcurl
        // 7.88); a null name frees them first. The cookies themselves live in the share and stay.
        curl.curl_easy_setopt(handle, CURLOPT_COOKIEFILE, static_cast<char*>(nullptr));
        curl.curl_easy_reset(handle);
        return handle;
      }
    }
    return curl.curl_easy_init();
  }

  void release(CURL* handle) {
    std::unique_lock lock(idle_mutex);
    if (idle_handles.size() < idle_limit()) {
      idle_handles.push_back(handle);
      return;
    }
    lock.unlock();
    loaded_curl().curl_easy_cleanup(handle);
  }

  void configure(CURL* handle, Transfer& transfer, const HttpRequest& request, curl_slist* headers,
                 char* error_buffer) {
    const Curl& curl = loaded_curl();
    const std::string& url = request.url;
    curl.curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    configure_method(handle, request);
    if (headers != nullptr) curl.curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl.curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, allowed_protocols);
    curl.curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, allowed_protocols);
    curl.curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl.curl_easy_setopt(handle, CURLOPT_MAXREDIRS, max_redirects);
    // Time-outs must not raise signals in a multi-threaded process.
    curl.curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl.curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl.curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
    curl.curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
    curl.curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl.curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
    curl.curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl.curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl.curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl.curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    if (!settings) return;
    curl.curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings->connect_timeout.count()));
    curl.curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(settings->total_timeout.count()));
    curl.curl_easy_setopt(handle, CURLOPT_MAXAGE_CONN,
                     static_cast<long>(std::chrono::ceil<std::chrono::seconds>(settings->idle_timeout).count()));
    // Each pooled handle keeps one idle connection, so the pool's size bounds the idle connections.
    curl.curl_easy_setopt(handle, CURLOPT_MAXCONNECTS, 1L);
    if (share != nullptr) curl.curl_easy_setopt(handle, CURLOPT_SHARE, share);
    // An empty file name switches the cookie engine on without reading any file.
    if (settings->cookie_store) curl.curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
  }

  static void configure_method(CURL* handle, const HttpRequest& request) {
    const Curl& curl = loaded_curl();
    const bool streamed = !request.body && !request.body_pieces.empty();
    if (request.method == "GET" && !request.body && !streamed) return;
    if (request.method == "POST" || streamed) {
      curl.curl_easy_setopt(handle, CURLOPT_POST, 1L);
      if (request.method != "POST") curl.curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else {
      curl.curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // A streamed body is given with its reader and length when the request is sent.
    if (!streamed && (request.body || request.method == "POST")) {
      const std::string& body = request.body ? *request.body : empty_body();
      curl.curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
      curl.curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
  }

  static const std::string& empty_body() {
    static const std::string empty;
    return empty;
  }
};

// The request's own headers, plus removals of what curl would add by itself to a body: a form content type
// and "Expect: 100-continue", which costs a round trip.
struct HeaderList {
  curl_slist* list = nullptr;
  bool failed = false;

  explicit HeaderList(const HttpRequest& request) {
    for (const auto& header : request.headers) {
      // "Name;" is curl's spelling of a header with an empty value.
      append(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
    }
    if (request.body || !request.body_pieces.empty() || request.method == "POST") {
      if (request.header("Content-Type") == nullptr) append("Content-Type:");
      if (request.header("Expect") == nullptr) append("Expect:");
    }
  }
  ~HeaderList() { loaded_curl().curl_slist_free_all(list); }
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;

  void append(const std::string& line) {
    curl_slist* grown = loaded_curl().curl_slist_append(list, line.c_str());
    if (grown == nullptr) {
      failed = true;
      return;
    }
    list = grown;
  }
};

namespace {

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<HttpClient::Impl*>(user)->share_locks[static_cast<std::size_t>(data)].lock();
}

void unlock_share(CURL*, curl_lock_data data, void* user) {
  static_cast<HttpClient::Impl*>(user)->share_locks[static_cast<std::size_t>(data)].unlock();
}

}  // namespace

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::~HttpClient() = default;

std::expected<std::unique_ptr<HttpClient>, NetError> HttpClient::build(const HttpClientSettings& settings) {
  const auto& library = curl_library();
  if (!library) return std::unexpected(library_error(library.error()));
  const Curl& curl = *library;
  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  // Name lookups and TLS sessions are shared by all handles (unlike connections, libcurl supports that
  // across threads).
  impl->share = curl.curl_share_init();
  if (impl->share == nullptr) return std::unexpected(NetError{"cannot create the shared transport state", {}});
  const CURLSHcode codes[] = {
      curl.curl_share_setopt(impl->share, CURLSHOPT_LOCKFUNC, &lock_share),
      curl.curl_share_setopt(impl->share, CURLSHOPT_UNLOCKFUNC, &unlock_share),
      curl.curl_share_setopt(impl->share, CURLSHOPT_USERDATA, impl.get()),
      curl.curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS),
      curl.curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION),
      // One cookie store for every transfer of this client, whichever pooled handle runs it.
      settings.cookie_store ? curl.curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) : CURLSHE_OK,
  };
  for (const CURLSHcode code : codes) {
    if (code != CURLSHE_OK) {
      return std::unexpected(NetError{"cannot configure the shared transport state", {curl.curl_share_strerror(code)}});
    }
  }
  return std::unique_ptr<HttpClient>(new HttpClient(std::move(impl)));
}

// Without the library, its requests fail when they are sent.
std::unique_ptr<HttpClient> HttpClient::build_default() {
  return std::unique_ptr<HttpClient>(new HttpClient(std::make_unique<Impl>()));
}

HttpClient& ensure_http_client() {
  // Never destroyed: transfers on pool threads may still be using it while the process exits.
  static HttpClient* const client = [] {
    auto built = HttpClient::build(HttpClientSettings{});
    return built ? built->release() : HttpClient::build_default().release();
  }();
  return *client;
}

std::string error_chain_text(const NetError& error) {
  std::string text = error.text;
  for (const auto& cause : error.causes) {
    text += " -> ";
    text += cause;
  }
  return text;
}

std::string http_status_text(long code) {
  for (const auto& entry : reason_phrases) {
    if (entry.code == code) return fmt::format("{} {}", code, entry.phrase);
  }
  return fmt::format("{} <unknown status code>", code);
}

HttpRequest http_request_for_url(HttpClient& client, std::string_view url) {
  HttpRequest request;
  request.client = &client;
  request.url = std::string(url);
  const auto& library = curl_library();
  if (!library) {
    request.url_error = library_error(library.error());
    return request;
  }
  const Curl& curl = *library;
  if (url.find('\0') != std::string_view::npos) {
    request.url_error = NetError{"builder error: invalid URL", {"the URL contains a NUL byte"}};
    return request;
  }
  CURLU* parsed = curl.curl_url();
  if (parsed == nullptr) {
    request.url_error = NetError{"builder error: invalid URL", {"out of memory"}};
    return request;
  }
  if (const CURLUcode code = curl.curl_url_set(parsed, CURLUPART_URL, request.url.c_str(), 0); code != CURLUE_OK) {
    request.url_error = NetError{"builder error: invalid URL", {curl.curl_url_strerror(code)}};
  } else {
    char* scheme = nullptr;
    if (curl.curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
      const std::string_view name(scheme);
      if (name != "http" && name != "https") {
        request.url_error = NetError{"URL scheme is not allowed", {fmt::format("scheme \"{}\"", name)}};
      }
      curl.curl_free(scheme);
    }
  }
  curl.curl_url_cleanup(parsed);
  return request;
}

HttpRequest http_request_with_method(HttpClient& client, std::string_view method, std::string_view url) {
  HttpRequest request = http_request_for_url(client, url);
  request.method = std::string(method);
  if (!is_header_name(method) && !request.build_error) {
    request.build_error = NetError{"builder error: invalid HTTP method", {}};
  }
  return request;
}

const HttpHeader* HttpRequest::header(std::string_view name) const {
  for (const auto& entry : headers) {
    if (equal_ignoring_case(entry.name, name)) return &entry;
  }
  return nullptr;
}

void add_request_header(HttpRequest& request, std::string_view name, std::string_view value, bool sensitive) {
  if (!request.build_error) {
    // The value is never quoted here: it may be a secret.
    if (!is_header_name(name)) {
      request.build_error = NetError{"builder error: invalid header name", {}};
    } else if (!is_header_value(value)) {
      request.build_error = NetError{"builder error: invalid header value", {fmt::format("header \"{}\"", name)}};
    }
  }
  request.headers.push_back(HttpHeader{std::string(name), std::string(value), sensitive});
}

std::string header_for_log(const HttpHeader& header) {
  return fmt::format("{}: {}", header.name, header.sensitive ? std::string_view("<redacted>") : header.value);
}

std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_case(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

std::vector<std::string_view> HttpResponse::header_values(std::string_view name) const {
  std::vector<std::string_view> values;
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_case(key, name)) values.emplace_back(value);
  }
  return values;
}

std::expected<HttpResponse, NetError> http_send(const HttpRequest& request, std::stop_token stop) {
  if (request.url_error) return std::unexpected(*request.url_error);
  if (request.build_error) return std::unexpected(*request.build_error);
  if (request.client == nullptr) return std::unexpected(NetError{"request without a client", {}});
  const auto& library = curl_library();
  if (!library) return std::unexpected(library_error(library.error()));
  const Curl& curl = *library;
  const HeaderList headers(request);
  if (headers.failed) return std::unexpected(NetError{"builder error: cannot build the request headers", {}});
  auto& impl = request.client->impl();
  CURL* handle = impl.acquire();
  if (handle == nullptr) return std::unexpected(NetError{"cannot create a transfer", {}});

  Transfer transfer;
  transfer.handle = handle;
  transfer.stop = std::move(stop);
  transfer.read_error_body = request.read_error_body;
  char error_buffer[CURL_ERROR_SIZE] = {};
  impl.configure(handle, transfer, request, headers.list, error_buffer);
  PieceReader reader;
  if (!request.body && !request.body_pieces.empty()) {
    const auto length = pieces_length(request.body_pieces);
    if (!length) {
      impl.release(handle);
      return std::unexpected(length.error());
    }
    reader.pieces = &request.body_pieces;
    reader.on_taken = &request.on_piece_taken;
    curl.curl_easy_setopt(handle, CURLOPT_READFUNCTION, &PieceReader::on_read);
    curl.curl_easy_setopt(handle, CURLOPT_READDATA, &reader);
    curl.curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, *length);
  }
  const CURLcode code = curl.curl_easy_perform(handle);
  long recorded_status = 0;
  curl.curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &recorded_status);
  impl.release(handle);

  const auto shown_url = url_for_log(request.url);
  if (transfer.status_refused) return HttpResponse{transfer.status, {}, std::nullopt, std::move(transfer.headers)};
  if (code == CURLE_ABORTED_BY_CALLBACK && transfer.stop.stop_requested()) {
    return std::unexpected(NetError{fmt::format("request for url ({}) was cancelled", shown_url), {}});
  }
  if (code != CURLE_OK) {
    if (transfer.final_head) {
      return HttpResponse{transfer.status, {},
                          transfer_error(fmt::format("error reading response body for url ({})", shown_url), code,
                                         error_buffer),
                          std::move(transfer.headers)};
    }
    return std::unexpected(
        transfer_error(fmt::format("error sending request for url ({})", shown_url), code, error_buffer));
  }
  if (!transfer.final_head) {
    // A redirect status that curl did not follow ended the transfer: its body was not kept.
    return HttpResponse{recorded_status, {}, std::nullopt, std::move(transfer.headers)};
  }
  return HttpResponse{transfer.status, std::move(transfer.body), std::nullopt, std::move(transfer.headers)};
}

}  // namespace quillmere::utils
