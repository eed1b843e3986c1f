#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "kavelo/app/board/board_engine.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/board_source_record.hpp"

namespace quillmere::client {
struct RealtimeConfig;
}

namespace kavelo::app {

// The connection settings of a served board: the WebSocket URL (the API base's "https://" as "wss://",
// "http://" as "ws://", the board id and the name percent-encoded), the catch-up base, the session id and
// the name it announces ("Desktop" for a blank one), and the link's journal kept for `user_id`.
quillmere::client::RealtimeConfig board_realtime_config(const BoardServiceLink& link, std::string session_id,
                                                        std::string_view display_name, std::string user_id = {});

// Makes a loaded board from its source, on the UI thread: resets the board presence state, gives the board
// a runtime of its own, spawns the snapshot's entities in load order followed by the catch-up commands,
// builds the engine on `options.device` and, for a served board, starts its realtime connection on the
// board's runtime (it advances only while that runtime is driven). The source is consumed. Errors:
// "runtime build: …" and "snapshot → commands: …"; nothing is stored on failure.
std::expected<std::unique_ptr<BoardInstance>, std::string> load_board(UiThreadSlots& slots,
                                                                      const SharedBoardState& shared,
                                                                      std::string board_id, BoardSource source,
                                                                      BoardEngineOptions options = {});

// The registry's loader hook: `load_board` with the process's shared board state, the engine on the
// device the frame step hands over and reading time from `clock` (the system clock when null).
BoardLoader real_board_loader(const quillmere::utils::Clock* clock = nullptr);

}  // namespace kavelo::app
