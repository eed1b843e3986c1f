#pragma once

// What a board is built from, apart from the loading: the registry keeps prefetched sources without
// needing the loader's networking headers.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kavelo/app/board/board_engine.hpp"
#include "kavelo/app/state/json_value.hpp"
#include "quillmere/core/commands/world_command.hpp"

namespace kavelo::app {

// How a board loaded from the service stays connected to it.
struct BoardServiceLink {
  std::string api_base;  // as stored or as read from the environment
  std::string board_id;  // as requested
  std::optional<std::string> token;
  // The sequence number the realtime session continues from.
  std::int64_t last_seq = 0;
  // Where the connection journals its unconfirmed commits; empty for none.
  std::filesystem::path journal_path;
  friend bool operator==(const BoardServiceLink&, const BoardServiceLink&) = default;
};

// Everything a board needs before its engine is built.
struct BoardSource {
  // The commands of the events recorded after the snapshot.
  std::vector<quillmere::core::WorldCommand> commands;
  std::string grid_type = "lines";
  std::string background_color = "#f5f5f5";
  std::string title = "Без названия";
  std::string owner_id;
  // Absent for a board read from a snapshot file.
  std::optional<BoardServiceLink> service;
  std::optional<BoardView> saved_view;
  // The snapshot state's JSON text, checked on its way in; its "entities" hold the board's entities. The
  // loader reads the board from it, entity by entity, whenever it is not empty.
  std::string state_text;
  // The snapshot state as a tree, for a source built in code: read when there is no text.
  JsonValue state;
  // The presigned URL of each object key the state names; the loader writes them beside the keys of the
  // components it spawns.
  std::map<std::string, std::string> object_urls;
};

}  // namespace kavelo::app
