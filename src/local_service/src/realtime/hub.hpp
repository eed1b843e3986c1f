#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "kavelo/local_service/service.hpp"

namespace kavelo::local_service {

// The realtime relay. Every function runs on the service thread.

// A commit from a fake session: stored on the board's lane and sent to every session of the board. `done`
// gets its seq, or why it was refused, on the service thread once the relay is queued.
void relay_injected_commit(Service::Impl& impl, std::string_view board_id, std::string_view session_id,
                           const nlohmann::json& message,
                           std::function<void(std::expected<std::int64_t, std::string>)> done);
void relay_injected_preview(Service::Impl& impl, std::string_view board_id, std::string_view session_id,
                            std::string_view user_id, const nlohmann::json& payload);
// Queues a frame of its own kind to the target's sessions.
void send_control_frame(Service::Impl& impl, const FrameTarget& target, FrameKind kind, std::string data);
// Closes the user's sessions of the board when the user is no longer a member or holds a lower role.
void revisit_member_sessions(Service::Impl& impl, std::string_view board_id, std::string_view user_id);
// Closes the user's sessions opened with a token that a password change revoked (every one but the kept).
void close_revoked_sessions(Service::Impl& impl, std::string_view user_id, std::string_view kept_token_hash);
std::size_t count_sessions(const Service::Impl& impl, std::string_view board_id);
// Every session of the board gets a "preview" whose payload is {"voting": the vote as that session's user
// is shown it}.
void push_voting(Service::Impl& impl, const std::string& board_id);
// After a change of the board's vote: every session of the board gets a "preview" whose payload is
// {"voting": the vote as that session's user is shown it}, and the vote's end is timed anew.
void voting_changed(Service::Impl& impl, const std::string& board_id);
// Times the end of the board's running vote: at its "endsAt" it ends (one change more, shown to every
// session); nothing while no vote runs.
void time_vote_end(Service::Impl& impl, const std::string& board_id);

}  // namespace kavelo::local_service
