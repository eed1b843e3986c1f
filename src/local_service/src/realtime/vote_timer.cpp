#include <algorithm>
#include <chrono>
#include <cmath>

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>
#include <quillmere/core/json/json_fields.hpp>

#include "realtime/hub.hpp"
#include "service_impl.hpp"
#include "state/voting.hpp"

namespace kavelo::local_service {

namespace asio = boost::asio;
namespace fields = quillmere::core::json_fields;

namespace {

// The longest single wait: the end is read again from the service's clock at least this often, so that a
// clock set forward (a test's, or the system's) ends the vote within it.
constexpr std::chrono::milliseconds vote_timer_longest_wait{1000};

// On a worker, as the other state writes: ends the vote when it is still `session_id` and due, and shows
// the change on the service thread.
void end_vote_if_due(Service::Impl& impl, const std::string& board_id, const std::string& session_id) {
  asio::post(*impl.workers, [&impl, board_id, session_id] {
    const auto now = static_cast<std::int64_t>(impl.clock().now_unix_ms());
    const auto ended = impl.state->change_voting(
        board_id, [&](nlohmann::json& voting) -> Outcome<bool> { return end_vote_when_due(voting, session_id, now); });
    const bool changed = ended && ended->changed;
    // Not ended (a new vote meanwhile, or a clock that went back): timed again from what is kept now.
    asio::post(impl.io, [&impl, board_id, changed] { changed ? voting_changed(impl, board_id) : time_vote_end(impl, board_id); });
  });
}

}  // namespace

void time_vote_end(Service::Impl& impl, const std::string& board_id) {
  const auto record = impl.state->voting(board_id);
  const bool running = record && fields::string_or(*record, "status") == "active";
  const auto ends_at = record ? fields::optional_number(*record, "endsAt") : std::nullopt;
  const auto found = impl.vote_timers.find(board_id);
  if (!running) {
    if (found != impl.vote_timers.end()) impl.vote_timers.erase(found);  // its wait ends as cancelled
    return;
  }
  auto& timer = impl.vote_timers[board_id];
  if (!timer) timer = std::make_unique<asio::steady_timer>(impl.io);
  const std::string session_id = fields::string_or(*record, "sessionId");
  // A running vote without an end is due at once.
  const double left_ms = ends_at ? *ends_at - static_cast<double>(impl.clock().now_unix_ms()) : 0.0;
  if (left_ms <= 0.0) {
    timer->cancel();
    end_vote_if_due(impl, board_id, session_id);
    return;
  }
  const auto wait = std::min(vote_timer_longest_wait, std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(left_ms))));
  // A new wait cancels the one before: one timer per board, whatever changed meanwhile.
  timer->expires_after(wait);
  timer->async_wait([&impl, board_id](const boost::system::error_code& error) {
    if (!error) time_vote_end(impl, board_id);
  });
}

void voting_changed(Service::Impl& impl, const std::string& board_id) {
  push_voting(impl, board_id);
  time_vote_end(impl, board_id);
}

}  // namespace kavelo::local_service
