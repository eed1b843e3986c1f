#include "http/routes.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include <nlohmann/json.hpp>
#include <quillmere/core/json/json_fields.hpp>
#include <quillmere/utils/clock.hpp>
#include <quillmere/utils/log.hpp>

#include "http/favicon_route.hpp"
#include "http/multipart.hpp"
#include "http/pdf.hpp"
#include "state/state.hpp"
#include "state/voting.hpp"
#include "support/crypto.hpp"
#include "support/login_throttle.hpp"
#include "support/text.hpp"

namespace kavelo::local_service {

namespace fields = quillmere::core::json_fields;

namespace {

constexpr std::int64_t download_lifetime_seconds = 3600;
constexpr std::size_t max_events_page = 2000;

struct UploadSegment {
  std::string_view segment;
  std::string_view field;
  std::array<std::string_view, 3> content_types;  // empty: any type
};

constexpr std::array<UploadSegment, 5> upload_segments = {{
    {"images", "image", {"image/png", "image/jpeg", "image/gif"}},
    {"audio", "audio", {"audio/mpeg", "", ""}},
    {"video", "video", {"video/mp4", "", ""}},
    {"pdf", "pdf", {"application/pdf", "", ""}},
    {"files", "file", {"", "", ""}},
}};

int role_rank(std::string_view role) {
  if (role == "owner") return 2;
  if (role == "editor") return 1;
  return 0;
}

HttpResponse refusal_response(Refusal refusal) {
  switch (refusal) {
    case Refusal::NotFound: return error_response(404, "not found");
    case Refusal::Invalid: return error_response(400, "invalid request");
    case Refusal::Forbidden: return error_response(403, "forbidden");
    case Refusal::StoreFailed: break;
  }
  return error_response(500, "state write failed");
}

HttpResponse answer_json(const Outcome<nlohmann::json>& value) {
  return value ? json_response(200, *value) : refusal_response(value.error());
}

std::optional<std::int64_t> parse_int64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<nlohmann::json> json_body(const HttpRequest& request) { return parse_outside_json(request.body); }

// What a download's "Range" header asks of a body: the whole of it (no header, another unit, several ranges,
// or one that does not parse: all answered with the whole body), one part of it, or a part it does not have.
struct ByteRange {
  enum class Kind : std::uint8_t { Whole, Part, Unsatisfiable } kind = Kind::Whole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

ByteRange requested_range(const std::optional<std::string>& header, std::uint64_t size) {
  constexpr std::string_view unit = "bytes=";
  if (!header || !header->starts_with(unit) || header->find(',') != std::string::npos) return {};
  std::string_view wanted(*header);
  wanted.remove_prefix(unit.size());
  while (!wanted.empty() && wanted.front() == ' ') wanted.remove_prefix(1);
  while (!wanted.empty() && wanted.back() == ' ') wanted.remove_suffix(1);
  const std::size_t dash = wanted.find('-');
  if (dash == std::string_view::npos) return {};
  const auto number = [](std::string_view text) -> std::optional<std::uint64_t> {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
  };
  const std::string_view from = wanted.substr(0, dash);
  const std::string_view to = wanted.substr(dash + 1);
  ByteRange range;
  range.kind = ByteRange::Kind::Part;
  if (from.empty()) {
    // "-n": the last n bytes.
    const auto suffix = number(to);
    if (!suffix) return {};
    if (*suffix == 0 || size == 0) return ByteRange{ByteRange::Kind::Unsatisfiable};
    range.first = size - std::min(*suffix, size);
    range.last = size - 1;
    return range;
  }
  const auto first = number(from);
  if (!first) return {};
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!to.empty()) {
    const auto given = number(to);
    if (!given || *given < *first) return {};
    last = std::min(*given, last);
  }
  if (*first >= size) return ByteRange{ByteRange::Kind::Unsatisfiable};
  range.first = *first;
  range.last = last;
  return range;
}

class Api {
 public:
  explicit Api(ApiContext context) : context_(std::move(context)) {}

  // The board exists and the signed-in user holds at least `role` on it, else the refusal to send.
  std::optional<HttpResponse> refuse_board(const HttpRequest& request, std::string_view role) const {
    const std::string& board_id = request.param("id");
    if (!context_.state.board(board_id)) return error_response(404, "board not found");
    const auto held = context_.state.role_of(board_id, request.user->id);
    if (!held || role_rank(*held) < role_rank(role)) return error_response(403, "forbidden");
    return std::nullopt;
  }

  std::string download_signature(std::string_view object_key, std::int64_t expires) const {
    return hmac_sha256_hex(context_.state.signing_key(), "file\n" + std::string(object_key) + "\n" + std::to_string(expires));
  }

  std::string document_signature(std::string_view document_id) const {
    return local_service::document_signature(context_.state.signing_key(), document_id);
  }

  // The key goes in the path, as one encoded segment: asset caches key their files by the address without
  // its query, so a key carried only in the query would give every upload one shared cache file.
  std::string download_url(std::string_view object_key) const {
    const auto expires = static_cast<std::int64_t>(context_.clock.now_unix_ms() / 1000) + download_lifetime_seconds;
    return context_.api_base + "/files/download/" + percent_encode(object_key) + "?expires=" + std::to_string(expires) +
           "&sig=" + download_signature(object_key, expires);
  }

  HttpResponse login(const HttpRequest& request) const {
    const auto body = json_body(request);
    if (!body || !body->is_object()) return error_response(400, "bad json");
    const std::string* email = fields::string_member(*body, "email");
    const std::string* password = fields::string_member(*body, "password");
    if (email == nullptr || password == nullptr) return error_response(400, "email and password are required");
    // Refused before the hash is computed: a guesser at the limit costs nothing more.
    const auto attempt = context_.throttle.admit(*email, request.remote_address);
    if (!attempt) {
      HttpResponse refused = error_response(429, "too many failed logins, try again later");
      refused.headers.emplace_back("Retry-After", std::to_string(attempt.error().count()));
      return refused;
    }
    const auto user = context_.state.login(*email, *password);
    if (!user) return error_response(401, "invalid credentials");
    context_.throttle.succeeded(*attempt);
    auto token = context_.state.issue_token(user->id);
    if (!token) return refusal_response(token.error());
    return login_answer(*token, *user);
  }

  HttpResponse login_answer(const std::string& token, const User& user) const {
    HttpResponse response = json_response(200, nlohmann::json{{"user", public_user(user)}});
    switch (context_.state.login_mode()) {
      case LoginMode::Body:
        response = json_response(200, nlohmann::json{{"access_token", token}, {"user", public_user(user)}});
        break;
      case LoginMode::Header: response.headers.emplace_back("Authorization", "Bearer " + token); break;
      case LoginMode::Cookie:
        response.headers.emplace_back("Set-Cookie", "theme=light; Path=/");
        response.headers.emplace_back("Set-Cookie", "auth_token=" + token + "; Path=/; HttpOnly; SameSite=Strict");
        break;
      case LoginMode::EmptyCookie: response.headers.emplace_back("Set-Cookie", "auth_token=; Path=/"); break;
      case LoginMode::None: break;
    }
    return response;
  }

  static nlohmann::json public_user(const User& user) {
    nlohmann::json value = {{"id", user.id}, {"email", user.email}, {"username", user.username},
                            {"display_name", user.display_name}};
    if (!user.profile_picture_url.empty()) value["profile_picture_url"] = user.profile_picture_url;
    if (!user.first_name.empty()) value["first_name"] = user.first_name;
    if (!user.last_name.empty()) value["last_name"] = user.last_name;
    return value;
  }

  // Plain requests to the realtime endpoint; an upgrade that passes these checks becomes a session.
  HttpResponse realtime(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "viewer")) return *refused;
    return error_response(426, "websocket upgrade required");
  }

  HttpResponse me(const HttpRequest& request) const { return json_response(200, public_user(*request.user)); }

  HttpResponse list_boards(const HttpRequest& request) const {
    return json_response(200, nlohmann::json{{"boards", context_.state.board_list(request.user->id)}});
  }

  HttpResponse list_projects(const HttpRequest& request) const {
    return json_response(200, nlohmann::json{{"projects", context_.state.project_list(request.user->id)}});
  }

  HttpResponse post_board(const HttpRequest& request) const {
    const auto body = json_body(request);
    if (!body || !body->is_object()) return error_response(400, "bad json");
    BoardMeta meta;
    for (auto [key, field] : {std::pair{"project_id", &meta.project_id}, std::pair{"title", &meta.title},
                              std::pair{"visibility", &meta.visibility}}) {
      const std::string* text = fields::string_member(*body, key);
      if (text == nullptr) return error_response(400, "project_id, title and visibility are required texts");
      *field = *text;
    }
    if (meta.visibility != "private" && meta.visibility != "public") {
      return error_response(400, "visibility must be \"private\" or \"public\"");
    }
    meta.id = new_hex_id();
    meta.owner_id = request.user->id;
    meta.created_at = utc_timestamp(context_.clock.now_unix_ms());
    auto created = context_.state.create_board(std::move(meta));
    if (!created) {
      return created.error() == Refusal::NotFound ? error_response(404, "project not found")
                                                  : refusal_response(created.error());
    }
    return json_response(201, *created);
  }

  HttpResponse get_board(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "viewer")) return *refused;
    const auto board = context_.state.board(request.param("id"));
    const auto role = context_.state.role_of(board->id, request.user->id);
    return json_response(200, nlohmann::json{{"id", board->id},
                                             {"title", board->title},
                                             {"owner_id", board->owner_id},
                                             {"grid_type", board->grid_type},
                                             {"background_color", board->background_color},
                                             {"link_access", board->link_access},
                                             {"project_id", board->project_id.empty() ? nlohmann::json(nullptr)
                                                                                      : nlohmann::json(board->project_id)},
                                             {"user_role", role.value_or("")}});
  }

  HttpResponse patch_board(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "editor")) return *refused;
    const auto body = json_body(request);
    if (!body || !body->is_object()) return error_response(400, "bad json");
    const auto title = body->find("title");
    const auto access = body->find("link_access");
    if (title == body->end() && access == body->end()) return error_response(400, "title or link_access is required");
    if (title != body->end() && !title->is_string()) return error_response(400, "title must be a string");
    if (access != body->end()) {
      // What a plain link grants is the owner's to say.
      if (auto refused = refuse_board(request, "owner")) return *refused;
      if (!access->is_string()) return error_response(400, "link_access must be a string");
      if (auto changed = context_.state.set_link_access(request.param("id"), access->get<std::string>()); !changed) {
        return changed.error() == Refusal::Invalid ? error_response(400, "link_access must be none, viewer or editor")
                                                   : refusal_response(changed.error());
      }
    }
    if (title != body->end()) {
      if (auto changed = context_.state.set_title(request.param("id"), title->get<std::string>()); !changed) {
        return refusal_response(changed.error());
      }
    }
    return get_board(request);
  }

  HttpResponse get_view(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "viewer")) return *refused;
    const auto board = context_.state.board(request.param("id"));
    const auto view = board->views.find(request.user->id);
    if (view == board->views.end()) return error_response(404, "no saved view");
    return json_response(200, *view);
  }

  HttpResponse post_view(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "viewer")) return *refused;
    const auto body = json_body(request);
    if (!body || !body->is_object()) return error_response(400, "bad json");
    nlohmann::json view = nlohmann::json::object();
    for (const char* key : {"x", "y", "zoom"}) {
      const auto member = body->find(key);
      if (member == body->end() || !(member->is_number() || member->is_null())) {
        return error_response(400, std::string(key) + " must be a number or null");
      }
      view[key] = *member;
    }
    if (auto kept = context_.state.set_view(request.param("id"), request.user->id, std::move(view)); !kept) {
      return refusal_response(kept.error());
    }
    return json_response(200, nlohmann::json::object());
  }

  HttpResponse get_members(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "viewer")) return *refused;
    return answer_json(context_.state.members(request.param("id")));
  }

  HttpResponse post_member(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "owner")) return *refused;
    const auto body = json_body(request);
    if (!body || !body->is_object()) return error_response(400, "bad json");
    const std::string* user_id = fields::string_member(*body, "user_id");
    const std::string* role = fields::string_member(*body, "role");
    if (user_id == nullptr || role == nullptr) return error_response(400, "user_id and role are required");
    auto added = context_.state.add_member(request.param("id"), *user_id, *role);
    if (!added) {
      return added.error() == Refusal::NotFound ? error_response(404, "user not found") : refusal_response(added.error());
    }
    return json_response(200, nlohmann::json::object());
  }

  // The vote ends at once; ending an ended vote changes nothing.
  HttpResponse end_voting(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "editor")) return *refused;
    return change_vote(request, [](nlohmann::json& voting) -> Outcome<bool> { return end_vote(voting); });
  }

  HttpResponse get_preferences(const HttpRequest& request) const {
    return json_response(200, context_.state.color_preferences(request.user->id));
  }

  HttpResponse patch_preferences(const HttpRequest& request) const {
    const auto body = json_body(request);
    if (!body || !body->is_object()) return error_response(400, "bad json");
    return json_response(200, context_.state.update_color_preferences(request.user->id, *body));
  }

  // The vote as the asking user is shown it.
  HttpResponse get_voting(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "viewer")) return *refused;
    const auto record = context_.state.voting(request.param("id"));
    if (!record) return refusal_response(record.error());
    return json_response(200, vote_view(*record, request.user->id));
  }

  // Runs one change of the board's vote and answers the vote as the asking user is shown it; every session
  // of the board is shown a change.
  HttpResponse change_vote(const HttpRequest& request, const std::function<Outcome<bool>(nlohmann::json&)>& change) const {
    const std::string& board_id = request.param("id");
    const auto changed = context_.state.change_voting(board_id, change);
    if (!changed) return refusal_response(changed.error());
    if (changed->changed && context_.voting_changed) context_.voting_changed(board_id);
    return json_response(200, vote_view(changed->record, request.user->id));
  }

  // A new vote replaces the one before, counts and all; it ends `minutes` after it started.
  HttpResponse start_voting(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "editor")) return *refused;
    const auto body = json_body(request);
    if (!body || !body->is_object()) return error_response(400, "bad json");
    const auto start = vote_start_from_body(*body);
    if (!start) {
      return error_response(400, "candidateIds (at least two), votesPerParticipant (1 to 20), minutes (1 to 60) and "
                                 "anonymous are required");
    }
    const auto now = static_cast<std::int64_t>(context_.clock.now_unix_ms());
    const VoteUser starter = vote_user_of(*request.user);
    return change_vote(request, [&](nlohmann::json& voting) -> Outcome<bool> {
      start_vote(voting, *start, starter, now, new_hex_id());
      return true;
    });
  }

  HttpResponse finish_voting(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "viewer")) return *refused;
    const std::string user_id = request.user->id;
    return change_vote(request, [&](nlohmann::json& voting) { return finish_voting_of(voting, user_id); });
  }

  // One vote of the user for a candidate of the running vote, while the user has votes left.
  HttpResponse cast_vote(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "editor")) return *refused;
    const auto body = json_body(request);
    if (!body || !body->is_object()) return error_response(400, "bad json");
    const std::string* candidate = fields::string_member(*body, "candidate");
    if (candidate == nullptr) return error_response(400, "candidate is required");
    const std::string user_id = request.user->id;
    const auto now = static_cast<std::int64_t>(context_.clock.now_unix_ms());
    return change_vote(request, [&](nlohmann::json& voting) { return cast_vote_for(voting, user_id, *candidate, now); });
  }

  // The user's answer to the running vote: one "participants" entry per user, replaced by a later answer.
  HttpResponse voting_participation(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "viewer")) return *refused;
    const auto body = json_body(request);
    if (!body || !body->is_object()) return error_response(400, "bad json");
    const std::string* status = fields::string_member(*body, "status");
    const bool known = status != nullptr && (*status == "joined" || *status == "declined");
    if (!known) return error_response(400, "status must be joined or declined");
    const VoteUser user = vote_user_of(*request.user);
    return change_vote(request, [&](nlohmann::json& voting) { return answer_vote(voting, user, *status); });
  }

  // The double renders nothing: an export is a small document naming the board and the format asked for,
  // enough for a client to write and a test to recognise.
  HttpResponse export_image(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "viewer")) return *refused;
    const std::string format = request.query_value("format").value_or("");
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> types{{
        {"png", "image/png"}, {"jpeg", "image/jpeg"}, {"svg", "image/svg+xml"}, {"pdf", "application/pdf"}}};
    for (const auto& [name, type] : types) {
      if (format != name) continue;
      std::string body = "export " + request.param("id") + " " + format;
      if (const auto max_px = request.query_value("max_px")) body += " max_px=" + *max_px;
      return {200, std::string(type), {}, std::move(body)};
    }
    return error_response(400, "unknown format");
  }

  HttpResponse events(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "viewer")) return *refused;
    const auto since = parse_int64(request.query_value("since").value_or(""));
    if (!since) return error_response(400, "since must be an integer");
    std::size_t limit = max_events_page;
    if (const auto text = request.query_value("limit")) {
      const auto parsed = parse_int64(*text);
      if (!parsed || *parsed < 1) return error_response(400, "limit must be a positive integer");
      limit = std::min<std::size_t>(static_cast<std::size_t>(*parsed), max_events_page);
    }
    auto page = context_.state.events_since(request.param("id"), *since, limit);
    if (!page) return refusal_response(page.error());
    HttpResponse response = json_response(200, page->events);
    response.headers.emplace_back("x-min-event-seq", std::to_string(page->min_retained_seq));
    return response;
  }

  HttpResponse latest_snapshot(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "viewer")) return *refused;
    HttpResponse response;
    auto read = context_.state.read_snapshot(request.param("id"), [&](const Snapshot* latest) {
      if (latest == nullptr) {
        response = error_response(404, "no snapshot");
      } else if (request.header("if-none-match") == latest->etag) {
        response = {304, {}, {{"ETag", latest->etag}}, {}};
      } else {
        // {"seq":…,"state":…} written around the state's own text, so the state is not copied into a
        // wrapping object first.
        response = {200, "application/json", {{"ETag", latest->etag}},
                    R"({"seq":)" + std::to_string(latest->seq) + R"(,"state":)" + latest->state.dump() + "}"};
      }
    });
    if (!read) return refusal_response(read.error());
    return response;
  }

  HttpResponse presign(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "viewer")) return *refused;
    const auto key = request.query_value("key");
    if (!key || key->empty()) return error_response(400, "missing key");
    const auto upload = context_.state.upload(*key);
    if (!upload || upload->board_id != request.param("id")) return error_response(404, "no such file");
    return json_response(200, nlohmann::json{{"url", download_url(*key)}});
  }

  // The key from the path, or from the query in the older form "/files/download?key=...".
  HttpResponse download(const HttpRequest& request) const {
    std::optional<std::string> key = request.query_value("key");
    if (std::string_view in_path = request.param("key"); !in_path.empty()) key = std::string(in_path);
    const auto expires = parse_int64(request.query_value("expires").value_or(""));
    const auto signature = request.query_value("sig");
    if (!key || !expires || !signature || !equal_in_constant_time(*signature, download_signature(*key, *expires))) {
      return error_response(403, "bad signature");
    }
    if (*expires < static_cast<std::int64_t>(context_.clock.now_unix_ms() / 1000)) return error_response(403, "link expired");
    const auto upload = context_.state.upload(*key);
    if (!upload) return error_response(404, "no such file");
    auto bytes = context_.state.upload_bytes(*upload);
    if (!bytes) return refusal_response(bytes.error());
    // Players read a video in ranges: an MP4 whose index follows its media cannot be played otherwise.
    const std::uint64_t size = bytes->size();
    const ByteRange range = requested_range(request.header("range"), size);
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
      HttpResponse refused = error_response(416, "range not satisfiable");
      refused.headers = {{"Content-Range", "bytes */" + std::to_string(size)}, {"Accept-Ranges", "bytes"}};
      return refused;
    }
    if (range.kind == ByteRange::Kind::Part) {
      std::string part = bytes->substr(range.first, range.last - range.first + 1);
      return {206,
              upload->content_type,
              {{"Content-Range", "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
                                     std::to_string(size)},
               {"Accept-Ranges", "bytes"}},
              std::move(part)};
    }
    return {200, upload->content_type, {{"Accept-Ranges", "bytes"}}, std::move(*bytes)};
  }

  HttpResponse document_page(const HttpRequest& request) const {
    const auto document = context_.state.document(request.param("doc"));
    const auto signature = request.query_value("sig");
    if (!document || !signature || !equal_in_constant_time(*signature, document_signature(document->id))) {
      return error_response(404, "no such page");
    }
    std::string_view page = request.param("page");
    if (!page.ends_with(".svg")) return error_response(404, "no such page");
    const auto index = parse_int64(page.substr(0, page.size() - 4));
    if (!index || *index < 0 || *index >= document->page_count) return error_response(404, "no such page");
    if (auto kept = context_.state.page_svg(*document, *index)) return {200, "image/svg+xml", {}, std::move(*kept)};
    auto drawn = draw_page(*document, *index);
    if (!drawn) {
      log_page_failure(*document, *index, drawn.error());
      return error_response(500, "the page could not be drawn");
    }
    // A page that cannot be kept is still served; the next request draws it again.
    if (auto kept = context_.state.put_page_svg(*document, *index, *drawn); !kept) {
      log_page_failure(*document, *index, "it could not be kept");
    }
    return {200, "image/svg+xml", {}, std::move(*drawn)};
  }

  // Drawn on its first request, from the stored PDF.
  std::expected<std::string, std::string> draw_page(const Document& document, std::int64_t index) const {
    const auto source = context_.state.upload(document.source_object_key);
    if (!source) return std::unexpected("its pdf is not stored");
    auto bytes = context_.state.upload_bytes(*source);
    if (!bytes) return std::unexpected("its pdf cannot be read");
    return render_pdf_page_svg(*bytes, index);
  }

  static void log_page_failure(const Document& document, std::int64_t index, std::string_view why) {
    quillmere::utils::logger("kavelo::local_service").warn("pdf page {} of {}: {}", index, document.id, why);
  }

  HttpResponse upload(const HttpRequest& request, const UploadSegment& segment) const {
    if (auto refused = refuse_board(request, "editor")) return *refused;
    const auto boundary = multipart_boundary(request.header("content-type").value_or(""));
    if (!boundary) return error_response(400, "expected multipart/form-data");
    auto parts = parse_multipart(request.body, *boundary);
    if (!parts) return error_response(400, parts.error());
    if (parts->size() != 1) return error_response(400, "expected exactly one file part");
    RecordedPart& part = parts->front();
    if (part.name != segment.field) return error_response(400, "expected the field \"" + std::string(segment.field) + "\"");
    if (!accepts(segment, part.content_type)) return error_response(415, "unsupported content type");
    if (segment.segment == "pdf") return upload_pdf(request, std::move(part));
    auto stored = store_upload(request, segment.segment, part);
    if (!stored) return refusal_response(stored.error());
    return json_response(200, nlohmann::json{{"object_key", stored->object_key}, {"url", download_url(stored->object_key)}});
  }

  static bool accepts(const UploadSegment& segment, std::string_view content_type) {
    if (segment.content_types.front().empty()) return true;
    const std::string type = ascii_lower(content_type.substr(0, content_type.find(';')));
    for (const auto accepted : segment.content_types) {
      if (!accepted.empty() && accepted == type) return true;
    }
    return false;
  }

  Outcome<Upload> store_upload(const HttpRequest& request, std::string_view segment, RecordedPart& part) const {
    Upload upload;
    // The key is made here, never from the file name, and the bytes are kept under their hash.
    upload.object_key = "boards/" + percent_encode(request.param("id")) + "/" + std::string(segment) + "/" + new_hex_id();
    upload.board_id = request.param("id");
    upload.hash = sha256_hex(part.bytes);
    upload.content_type = part.content_type.empty() ? "application/octet-stream" : part.content_type;
    upload.file_name = part.file_name;
    upload.size = part.bytes.size();
    if (auto kept = context_.state.put_upload(upload, std::move(part.bytes)); !kept) return std::unexpected(kept.error());
    return upload;
  }

  HttpResponse upload_pdf(const HttpRequest& request, RecordedPart part) const {
    const auto outline = outline_pdf(part.bytes);
    if (!outline) return error_response(400, std::string(pdf_refusal_text(outline.error())));
    const std::string source_name = part.file_name;
    auto stored = store_upload(request, "pdf", part);
    if (!stored) return refusal_response(stored.error());
    Document document{new_hex_id(), request.param("id"), outline->page_count, outline->page_width,
                      outline->page_height, stored->object_key, source_name};
    if (auto kept = context_.state.put_document(document); !kept) return refusal_response(kept.error());
    // Relative to the API base: the client puts its own base in front.
    const std::string page_template = document_page_template(context_.state.signing_key(), document.id);
    return json_response(200, nlohmann::json{{"docId", document.id},
                                             {"pageCount", document.page_count},
                                             {"pageWidth", document.page_width},
                                             {"pageHeight", document.page_height},
                                             {"pageSvgUrlTemplate", page_template},
                                             {"sourceObjectKey", document.source_object_key},
                                             {"sourceName", document.source_name}});
  }

  // A user changes only their own account.
  static std::optional<HttpResponse> refuse_other_user(const HttpRequest& request) {
    if (request.param("id") != request.user->id) return error_response(403, "not your account");
    return std::nullopt;
  }

  HttpResponse patch_user(const HttpRequest& request) const {
    if (auto refused = refuse_other_user(request)) return *refused;
    const auto body = json_body(request);
    if (!body || !body->is_object()) return error_response(400, "bad json");
    User user = *request.user;
    std::string* const targets[] = {&user.username, &user.first_name, &user.last_name};
    const char* const names[] = {"username", "first_name", "last_name"};
    for (std::size_t i = 0; i < 3; ++i) {
      const auto member = body->find(names[i]);
      if (member == body->end()) continue;
      if (!member->is_string()) return error_response(400, std::string(names[i]) + " must be a string");
      *targets[i] = member->get<std::string>();
    }
    if (user.username.empty()) return error_response(400, "username must not be empty");
    auto changed = context_.state.set_user_names(user.id, user.username, user.first_name, user.last_name);
    if (!changed) return refusal_response(changed.error());
    return json_response(200, public_user(*changed));
  }

  HttpResponse post_profile_picture(const HttpRequest& request) const {
    if (auto refused = refuse_other_user(request)) return *refused;
    const auto boundary = multipart_boundary(request.header("content-type").value_or(""));
    if (!boundary) return error_response(400, "expected multipart/form-data");
    auto parts = parse_multipart(request.body, *boundary);
    if (!parts) return error_response(400, parts.error());
    if (parts->size() != 1 || parts->front().name != "profile_picture") {
      return error_response(400, "expected exactly one file part \"profile_picture\"");
    }
    RecordedPart& part = parts->front();
    const std::string type = ascii_lower(part.content_type.substr(0, part.content_type.find(';')));
    if (type != "image/jpeg" && type != "image/png" && type != "image/gif") {
      return error_response(415, "unsupported content type");
    }
    Upload upload;
    upload.object_key = "users/" + percent_encode(request.user->id) + "/avatar/" + new_hex_id();
    upload.hash = sha256_hex(part.bytes);
    upload.content_type = type;
    upload.file_name = part.file_name;
    upload.size = part.bytes.size();
    if (auto kept = context_.state.put_upload(upload, std::move(part.bytes)); !kept) return refusal_response(kept.error());
    const std::string url = download_url(upload.object_key);
    if (auto changed = context_.state.set_profile_picture(request.user->id, url); !changed) {
      return refusal_response(changed.error());
    }
    return json_response(200, nlohmann::json{{"profile_picture_url", url}});
  }

  HttpResponse change_password(const HttpRequest& request) const {
    const auto body = json_body(request);
    if (!body || !body->is_object()) return error_response(400, "bad json");
    const std::string* current = fields::string_member(*body, "current_password");
    const std::string* next = fields::string_member(*body, "new_password");
    if (current == nullptr || next == nullptr) {
      return error_response(400, "current_password and new_password must be strings");
    }
    if (next->size() < 8) return error_response(400, "new password too short");
    auto changed = context_.state.change_password(request.user->id, *current, *next, request.token);
    if (!changed) {
      if (changed.error() == Refusal::Invalid) return error_response(400, "current password is wrong");
      return refusal_response(changed.error());
    }
    return json_response(200, nlohmann::json{{"ok", true}});
  }

  // A problem report: the fields in the client's order, at most five files. Nothing is kept beyond the
  // request record, which is what a test reads.
  HttpResponse post_support_report(const HttpRequest& request) const {
    const auto boundary = multipart_boundary(request.header("content-type").value_or(""));
    if (!boundary) return error_response(400, "expected multipart/form-data");
    const auto parts = parse_multipart(request.body, *boundary);
    if (!parts) return error_response(400, parts.error());
    constexpr std::array<std::string_view, 6> fields = {"source",   "what_did_you_do",    "expected",
                                                        "actual",   "include_board_link", "context_json"};
    if (parts->size() < fields.size()) return error_response(400, "missing report fields");
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if ((*parts)[i].name != fields[i]) return error_response(400, "expected field \"" + std::string(fields[i]) + "\"");
    }
    const std::string& include = (*parts)[4].bytes;
    if (include != "true" && include != "false") return error_response(400, "include_board_link must be true or false");
    const auto context = parse_outside_json((*parts)[5].bytes);
    if (!context || !context->is_object()) return error_response(400, "context_json must be a JSON object");
    std::size_t files = 0;
    for (std::size_t i = fields.size(); i < parts->size(); ++i) {
      const RecordedPart& part = (*parts)[i];
      if (part.name == "board_url" && i == fields.size() && files == 0) continue;
      if (part.name != "attachments" || part.file_name.empty()) return error_response(400, "unexpected part \"" + part.name + "\"");
      ++files;
    }
    if (files > 5) return error_response(400, "at most 5 attachments");
    return json_response(201, nlohmann::json{{"id", new_hex_id()}, {"attachments", files}});
  }

  // ---- The home screen's board and project changes, sharing and backups

  HttpResponse delete_board(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "owner")) return *refused;
    if (auto done = context_.state.delete_board(request.param("id")); !done) return refusal_response(done.error());
    return {204, {}, {}, {}};
  }

  HttpResponse favorite_board(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "viewer")) return *refused;
    if (auto done = context_.state.toggle_board_favorite(request.param("id"), request.user->id); !done) {
      return refusal_response(done.error());
    }
    return {204, {}, {}, {}};
  }

  HttpResponse export_board(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "viewer")) return *refused;
    auto archive = context_.state.export_board(request.param("id"));
    if (!archive) return refusal_response(archive.error());
    return {200, "application/octet-stream", {}, archive->dump()};
  }

  // Exactly two parts, "project_id" and then the file "file"; the archive is one of our exports.
  HttpResponse import_board(const HttpRequest& request) const {
    const auto boundary = multipart_boundary(request.header("content-type").value_or(""));
    if (!boundary) return error_response(400, "expected multipart/form-data");
    const auto parts = parse_multipart(request.body, *boundary);
    if (!parts) return error_response(400, parts.error());
    if (parts->size() != 2 || (*parts)[0].name != "project_id" || (*parts)[1].name != "file" ||
        (*parts)[1].file_name.empty()) {
      return error_response(400, "expected the parts \"project_id\" and \"file\"");
    }
    const auto archive = parse_outside_json((*parts)[1].bytes);
    if (!archive) return error_response(400, "not a board archive");
    BoardMeta meta;
    meta.id = new_hex_id();
    meta.owner_id = request.user->id;
    meta.project_id = (*parts)[0].bytes;
    meta.created_at = utc_timestamp(context_.clock.now_unix_ms());
    auto imported = context_.state.import_board(std::move(meta), *archive);
    if (!imported) {
      if (imported.error() == Refusal::Invalid) return error_response(400, "not a board archive");
      if (imported.error() == Refusal::NotFound) return error_response(404, "project not found");
      return refusal_response(imported.error());
    }
    return json_response(201, *imported);
  }

  HttpResponse delete_member(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "owner")) return *refused;
    const auto body = json_body(request);
    if (!body || !body->is_object()) return error_response(400, "bad json");
    const std::string* user_id = fields::string_member(*body, "user_id");
    if (user_id == nullptr) return error_response(400, "user_id is required");
    auto removed = context_.state.remove_member(request.param("id"), *user_id);
    if (!removed) {
      if (removed.error() == Refusal::Invalid) return error_response(400, "the owner cannot be removed");
      if (removed.error() == Refusal::NotFound) return error_response(404, "not a member");
      return refusal_response(removed.error());
    }
    return {204, {}, {}, {}};
  }

  HttpResponse get_embed(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "viewer")) return *refused;
    auto token = context_.state.embed_token(request.param("id"));
    if (!token) return refusal_response(token.error());
    return json_response(200, nlohmann::json{{"token", token->empty() ? nlohmann::json(nullptr) : nlohmann::json(*token)}});
  }

  HttpResponse post_embed(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "owner")) return *refused;
    auto token = context_.state.create_embed_token(request.param("id"));
    if (!token) return refusal_response(token.error());
    return json_response(200, nlohmann::json{{"token", *token}});
  }

  HttpResponse delete_embed(const HttpRequest& request) const {
    if (auto refused = refuse_board(request, "owner")) return *refused;
    if (auto done = context_.state.delete_embed_token(request.param("id")); !done) return refusal_response(done.error());
    return {204, {}, {}, {}};
  }

  HttpResponse search_users(const HttpRequest& request) const {
    const auto query = request.query_value("q");
    if (!query || query->empty()) return error_response(400, "missing q");
    const auto limit = parse_int64(request.query_value("limit").value_or("10"));
    if (!limit || *limit < 1 || *limit > 50) return error_response(400, "limit must be 1 to 50");
    return json_response(200, context_.state.search_users(*query, static_cast<std::size_t>(*limit)));
  }

  static std::optional<std::string> project_name(const HttpRequest& request) {
    const auto body = json_body(request);
    if (!body) return std::nullopt;
    return fields::non_empty_string(*body, "name");
  }

  static HttpResponse project_refusal(Refusal refusal) {
    return refusal == Refusal::NotFound ? error_response(404, "project not found") : refusal_response(refusal);
  }

  HttpResponse post_project(const HttpRequest& request) const {
    auto name = project_name(request);
    if (!name) return error_response(400, "name must be a non-empty string");
    Project project{new_hex_id(), std::move(*name), request.user->id, utc_timestamp(context_.clock.now_unix_ms())};
    auto created = context_.state.create_project(std::move(project));
    if (!created) return project_refusal(created.error());
    return json_response(201, *created);
  }

  HttpResponse patch_project(const HttpRequest& request) const {
    auto name = project_name(request);
    if (!name) return error_response(400, "name must be a non-empty string");
    if (auto done = context_.state.rename_project(request.param("id"), request.user->id, std::move(*name)); !done) {
      return project_refusal(done.error());
    }
    return {204, {}, {}, {}};
  }

  HttpResponse delete_project(const HttpRequest& request) const {
    if (auto done = context_.state.delete_project(request.param("id"), request.user->id); !done) {
      return project_refusal(done.error());
    }
    return {204, {}, {}, {}};
  }

  HttpResponse favorite_project(const HttpRequest& request) const {
    if (auto done = context_.state.toggle_project_favorite(request.param("id"), request.user->id); !done) {
      return project_refusal(done.error());
    }
    return {204, {}, {}, {}};
  }

  // A project's statuses or tags: "label" must be a non-empty text and "color" a text; a change names
  // either or both.

  static HttpResponse label_refusal(Refusal refusal) {
    return refusal == Refusal::NotFound ? error_response(404, "not found") : refusal_response(refusal);
  }

  HttpResponse list_project_labels(const HttpRequest& request, bool statuses) const {
    auto labels = context_.state.project_labels(request.param("id"), request.user->id, statuses);
    if (!labels) return label_refusal(labels.error());
    return json_response(200, *labels);
  }

  HttpResponse post_project_label(const HttpRequest& request, bool statuses) const {
    const auto body = json_body(request);
    if (!body || !fields::non_empty_string(*body, "label") || fields::string_member(*body, "color") == nullptr) {
      return error_response(400, "label and color must be strings");
    }
    nlohmann::json label{{"id", new_hex_id()}, {"label", (*body)["label"]}, {"color", (*body)["color"]}};
    auto created = context_.state.create_project_label(request.param("id"), request.user->id,
                                                       statuses, std::move(label));
    if (!created) return label_refusal(created.error());
    return json_response(201, *created);
  }

  HttpResponse patch_project_label(const HttpRequest& request, bool statuses) const {
    const auto body = json_body(request);
    if (!body || !body->is_object()) return error_response(400, "bad json");
    const bool label = body->contains("label");
    const bool color = body->contains("color");
    const auto is_text = [&](const char* key) { return fields::string_member(*body, key) != nullptr; };
    if ((!label && !color) || (label && !is_text("label")) || (color && !is_text("color"))) {
      return error_response(400, "label and color must be strings");
    }
    auto updated = context_.state.update_project_label(request.param("id"), request.user->id,
                                                       statuses, request.param("option"), *body);
    if (!updated) return label_refusal(updated.error());
    return json_response(200, *updated);
  }

  HttpResponse delete_project_label(const HttpRequest& request, bool statuses) const {
    if (auto done = context_.state.delete_project_label(request.param("id"), request.user->id,
                                                        statuses, request.param("option"));
        !done) {
      return label_refusal(done.error());
    }
    return {204, {}, {}, {}};
  }

 private:
  ApiContext context_;
};

}  // namespace

bool is_upload_segment(std::string_view segment) {
  for (const auto& upload : upload_segments) {
    if (upload.segment == segment) return true;
  }
  return false;
}

void add_api_routes(Router& router, const ApiContext& context) {
  auto api = std::make_shared<Api>(context);
  auto bind = [api](HttpResponse (Api::*member)(const HttpRequest&) const) {
    return [api, member](const HttpRequest& request) { return ((*api).*member)(request); };
  };
  router.add({"POST", "/login", Access::Public, bind(&Api::login)});
  router.add({"GET", "/me", Access::SignedIn, bind(&Api::me)});
  router.add({"GET", "/users/current/preferences", Access::SignedIn, bind(&Api::get_preferences)});
  router.add({"PATCH", "/users/current/preferences", Access::SignedIn, bind(&Api::patch_preferences)});
  router.add({"PATCH", "/users/{id}", Access::SignedIn, bind(&Api::patch_user)});
  router.add({"POST", "/users/current/change-password", Access::SignedIn, bind(&Api::change_password)});
  router.add({"POST", "/users/{id}/profile-picture", Access::SignedIn, bind(&Api::post_profile_picture)});
  router.add({"POST", "/support/reports", Access::SignedIn, bind(&Api::post_support_report)});
  router.add({"GET", "/files/download", Access::Public, bind(&Api::download)});
  // Public, as every asset fetch is (they carry no token).
  router.add({"GET", "/link/favicon", Access::Public, [dir = context.favicon_dir](const HttpRequest& request) {
                return serve_favicon(dir, request.query_value("url"));
              }});
  router.add({"GET", "/files/download/{key}", Access::Public, bind(&Api::download)});
  router.add({"GET", "/docs/{doc}/pages/{page}", Access::Public, bind(&Api::document_page)});
  // Before "/boards/{id}", which would take "all" for an id.
  router.add({"GET", "/boards/all", Access::SignedIn, bind(&Api::list_boards)});
  router.add({"POST", "/boards", Access::SignedIn, bind(&Api::post_board)});
  router.add({"POST", "/boards/import", Access::SignedIn, bind(&Api::import_board)});
  router.add({"GET", "/projects", Access::SignedIn, bind(&Api::list_projects)});
  router.add({"POST", "/projects", Access::SignedIn, bind(&Api::post_project)});
  router.add({"PATCH", "/projects/{id}", Access::SignedIn, bind(&Api::patch_project)});
  router.add({"DELETE", "/projects/{id}", Access::SignedIn, bind(&Api::delete_project)});
  router.add({"POST", "/projects/{id}/favorite", Access::SignedIn, bind(&Api::favorite_project)});
  // A project's statuses and tags: one set of handlers, told which list they serve.
  auto bind_labels = [api](HttpResponse (Api::*member)(const HttpRequest&, bool) const, bool statuses) {
    return [api, member, statuses](const HttpRequest& request) { return ((*api).*member)(request, statuses); };
  };
  for (const bool statuses : {true, false}) {
    const std::string collection = statuses ? "/projects/{id}/statuses" : "/projects/{id}/tags";
    const std::string one = collection + "/{option}";
    router.add({"GET", collection, Access::SignedIn, bind_labels(&Api::list_project_labels, statuses)});
    router.add({"POST", collection, Access::SignedIn, bind_labels(&Api::post_project_label, statuses)});
    router.add({"PATCH", one, Access::SignedIn, bind_labels(&Api::patch_project_label, statuses)});
    router.add({"DELETE", one, Access::SignedIn, bind_labels(&Api::delete_project_label, statuses)});
  }
  router.add({"GET", "/users/search", Access::SignedIn, bind(&Api::search_users)});
  router.add({"DELETE", "/boards/{id}", Access::SignedIn, bind(&Api::delete_board)});
  router.add({"POST", "/boards/{id}/favorite", Access::SignedIn, bind(&Api::favorite_board)});
  router.add({"GET", "/boards/{id}/export", Access::SignedIn, bind(&Api::export_board)});
  router.add({"DELETE", "/boards/{id}/members", Access::SignedIn, bind(&Api::delete_member)});
  router.add({"GET", "/boards/{id}/embed", Access::SignedIn, bind(&Api::get_embed)});
  router.add({"POST", "/boards/{id}/embed", Access::SignedIn, bind(&Api::post_embed)});
  router.add({"DELETE", "/boards/{id}/embed", Access::SignedIn, bind(&Api::delete_embed)});
  router.add({"GET", "/boards/{id}", Access::SignedIn, bind(&Api::get_board)});
  router.add({"PATCH", "/boards/{id}", Access::SignedIn, bind(&Api::patch_board)});
  router.add({"GET", "/boards/{id}/view", Access::SignedIn, bind(&Api::get_view)});
  router.add({"POST", "/boards/{id}/view", Access::SignedIn, bind(&Api::post_view)});
  router.add({"GET", "/boards/{id}/members", Access::SignedIn, bind(&Api::get_members)});
  router.add({"POST", "/boards/{id}/members", Access::SignedIn, bind(&Api::post_member)});
  router.add({"GET", "/boards/{id}/voting", Access::SignedIn, bind(&Api::get_voting)});
  router.add({"POST", "/boards/{id}/voting", Access::SignedIn, bind(&Api::start_voting)});
  router.add({"POST", "/boards/{id}/voting/end", Access::SignedIn, bind(&Api::end_voting)});
  router.add({"POST", "/boards/{id}/voting/finish", Access::SignedIn, bind(&Api::finish_voting)});
  router.add({"POST", "/boards/{id}/voting/vote", Access::SignedIn, bind(&Api::cast_vote)});
  router.add({"POST", "/boards/{id}/voting/participation", Access::SignedIn, bind(&Api::voting_participation)});
  router.add({"GET", "/boards/{id}/export/image", Access::SignedIn, bind(&Api::export_image)});
  router.add({"GET", "/boards/{id}/events", Access::SignedIn, bind(&Api::events)});
  router.add({"GET", "/boards/{id}/files/presign", Access::SignedIn, bind(&Api::presign)});
  router.add({"GET", "/boards/{id}/ws", Access::SignedIn, bind(&Api::realtime)});
  router.add({"GET", "/boards/{id}/snapshots/latest", Access::SignedIn, bind(&Api::latest_snapshot)});
  for (const auto& segment : upload_segments) {
    router.add({"POST", "/boards/{id}/" + std::string(segment.segment), Access::SignedIn,
                [api, &segment](const HttpRequest& request) { return api->upload(request, segment); }});
  }
}

}  // namespace kavelo::local_service
