#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace quillmere::core {

class WholeSyncedKeys;

// One merged commit of a flush as the engine hands it on. Its actions still carry their operations: the undo
// history keeps this very list, and what the service receives is written from it, so a flush copies nothing.
struct CommitRecord {
  // The flush's actions in queue order (a JSON list) with their operations, derived ones as stamps only.
  std::shared_ptr<const nlohmann::json> actions;
  std::string client_event_id;
  // Every action carries operations (in either form) and together they are some: the payload has "ops".
  bool carries_ops = false;
  // The components whose derived operations are written whole; null when none is.
  std::shared_ptr<const WholeSyncedKeys> whole_synced;
};

// The record of a flush's actions (never null) under a client event id; `whole_synced` says how the
// operations of its derived stamps are written out.
CommitRecord make_commit_record(std::shared_ptr<const nlohmann::json> actions, std::string client_event_id,
                                std::shared_ptr<const WholeSyncedKeys> whole_synced);

// The payload the service receives: {"actions": the actions without "ops" and "inverse_ops",
// "client_event_id", and, when the record carries them, "ops": every action's operations in action order}.
nlohmann::json commit_payload_json(const CommitRecord& commit);

// Appends the compact text of commit_payload_json (members in ascending key order, text that is not UTF-8
// written with replacement characters) without building that JSON.
void append_commit_payload_text(std::string& out, const CommitRecord& commit);

}  // namespace quillmere::core
