/*
 * Answers plain requests about one board: its events after a sequence number, its latest snapshot,
 * and the realtime address. Each handler first asks refuse_board about viewer access and returns
 * any refusal unchanged. The reads then go through context.state, whose errors become responses
 * through refusal_response.
 */
#include "http/event_routes.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "state/state.hpp"

namespace kavelo::local_service::api {

namespace {

// Serves both as the page size when no limit is given and as the ceiling for larger ones.
constexpr std::size_t max_events_page = 2000;


}  // namespace

HttpResponse realtime(const ApiContext& context, const HttpRequest& request) {
  // Access is checked first, so a caller without it gets the refusal and not the 426.
  if (auto refused = refuse_board(context, request, "viewer")) return *refused;
  return error_response(426, "websocket upgrade required");
}

HttpResponse events(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "viewer")) return *refused;
  const auto since = parse_int64(request.query_value("since").value_or(""));
  if (!since) return error_response(400, "since must be an integer");
  std::size_t limit = max_events_page;
  if (const auto text = request.query_value("limit")) {
    const auto parsed = parse_int64(*text);
    if (!parsed || *parsed < 1) return error_response(400, "limit must be a positive integer");
    // The check for values below 1 has to come before this cast, or a negative number would wrap
    // to a huge size. A limit of 5000 becomes 2000, and 50 stays 50.
    limit = std::min<std::size_t>(static_cast<std::size_t>(*parsed), max_events_page);
  }
  auto page = context.state.events_since(request.param("id"), *since, limit);
  if (!page) return refusal_response(page.error());
  HttpResponse response = json_response(200, page->events);
  // The body is the events alone, so min_retained_seq travels in a header.
  response.headers.emplace_back("x-min-event-seq", std::to_string(page->min_retained_seq));
  return response;
}

HttpResponse latest_snapshot(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "viewer")) return *refused;
  HttpResponse response;
  // The callback fills response while the snapshot pointer is at hand, copying out what it needs.
  // A null pointer means a 404; a failed read replaces whatever response holds.
  auto read = context.state.read_snapshot(request.param("id"), [&](const Snapshot* latest) {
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

}  // namespace kavelo::local_service::api
