/*
 * Builds the record of one commit and serialises it, either as a JSON value or as text appended to
 * a string. make_commit_record decides once, from the actions, whether the payload carries
 * operations, and both writers follow that flag. They strip the operation members from each action
 * and, when the flag is set, gather the operations in action order into one top-level "ops" list.
 * The two writers mirror each other step by step, so a change to one needs the same change in the
 * other.
 */
#include "quillmere/core/interaction/commit_record.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "quillmere/core/crdt/derived_ops.hpp"

namespace quillmere::core {

namespace {

using nlohmann::json;

bool is_operation_key(std::string_view key) { return key == "ops" || key == "inverse_ops" || key == derived_stamps_key; }

// Whether the action adds at least one operation to the payload: a non-empty "ops" list, or derived stamps
// (taken only for a non-empty forward list, every command of which yields an operation).
bool adds_operations(const json& action) {
  // An "ops" member, when present, decides alone. Without one the answer is true, which relies on
  // the caller having checked has_action_ops first.
  const auto ops = action.find("ops");
  if (ops != action.end()) return ops->is_array() && !ops->empty();
  return true;
}

// Appends the operations of one action that has some, in either form; a value that is not a list adds none.
template <typename Add>
void each_operation(const json& action, const WholeSyncedKeys& whole, Add&& add) {
  if (const auto ops = action.find("ops"); ops != action.end()) {
    if (!ops->is_array()) return;
    for (const json& op : *ops) add(op);
    return;
  }
  if (const auto ops = action_ops(action, whole)) {
    for (const json& op : *ops) add(op);
  }
}

// The static empty set outlives the call, so a reference can be returned even when the record
// holds no set.
const WholeSyncedKeys& whole_of(const CommitRecord& commit) {
  static const WholeSyncedKeys none;
  return commit.whole_synced ? *commit.whole_synced : none;
}

void append_value(std::string& out, const json& value) {
  // Invalid UTF-8 is replaced instead of making dump throw, so a bad string cannot stop the
  // payload halfway.
  out += value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void append_key(std::string& out, const std::string& key) {
  append_value(out, json(key));
  out += ':';
}

// An action as it is sent: every member but its operations.
json sent_action(const json& action) {
  if (!action.is_object()) return action;
  json::object_t sent;
  for (const auto& [key, value] : action.get_ref<const json::object_t&>()) {
    // The source object iterates in key order, so each kept key belongs at the end and the hint
    // spares a search.
    if (!is_operation_key(key)) sent.emplace_hint(sent.end(), key, value);
  }
  return json(std::move(sent));
}

void append_sent_action(std::string& out, const json& action) {
  if (!action.is_object()) {
    append_value(out, action);
    return;
  }
  out += '{';
  bool first = true;
  for (const auto& [key, value] : action.get_ref<const json::object_t&>()) {
    if (is_operation_key(key)) continue;
    if (!first) out += ',';
    first = false;
    append_key(out, key);
    append_value(out, value);
  }
  out += '}';
}

}  // namespace

CommitRecord make_commit_record(std::shared_ptr<const json> actions, std::string client_event_id,
                                std::shared_ptr<const WholeSyncedKeys> whole_synced) {
  if (!actions) actions = std::make_shared<const json>(json::array());
  bool every_action_has_ops = actions->is_array();
  bool any_op = false;
  if (actions->is_array()) {
    for (const json& action : *actions) {
      if (!has_action_ops(action)) {
        every_action_has_ops = false;
        // Stopping early may leave any_op incomplete, but carries_ops is then false whatever
        // any_op holds.
        break;
      }
      any_op = any_op || adds_operations(action);
    }
  }
  // The flag needs both conditions: one action without operations, or no operation in total, turns
  // it off. An empty action array ends with any_op false and so carries none.
  return CommitRecord{std::move(actions), std::move(client_event_id), every_action_has_ops && any_op,
                      std::move(whole_synced)};
}

json commit_payload_json(const CommitRecord& commit) {
  json::array_t actions;
  json::array_t ops;
  const bool listed = commit.actions && commit.actions->is_array();
  if (listed) {
    actions.reserve(commit.actions->size());
    for (const json& action : *commit.actions) {
      actions.push_back(sent_action(action));
      if (commit.carries_ops) each_operation(action, whole_of(commit), [&ops](const json& op) { ops.push_back(op); });
    }
  }
  json::object_t payload;
  payload.emplace("actions", std::move(actions));
  payload.emplace("client_event_id", commit.client_event_id);
  if (commit.carries_ops && listed) payload.emplace("ops", std::move(ops));
  return json(std::move(payload));
}

// The keys are written in sorted order, "actions", "client_event_id", "ops", which is also the
// order in which the JSON object form dumps them.
void append_commit_payload_text(std::string& out, const CommitRecord& commit) {
  const bool listed = commit.actions && commit.actions->is_array();
  out += R"({"actions":[)";
  if (listed) {
    bool first = true;
    for (const json& action : *commit.actions) {
      if (!first) out += ',';
      first = false;
      append_sent_action(out, action);
    }
  }
  out += R"(],"client_event_id":)";
  append_value(out, json(commit.client_event_id));
  if (commit.carries_ops && listed) {
    out += R"(,"ops":[)";
    bool first = true;
    for (const json& action : *commit.actions) {
      each_operation(action, whole_of(commit), [&](const json& op) {
        if (!first) out += ',';
        first = false;
        append_value(out, op);
      });
    }
    out += ']';
  }
  out += '}';
}

}  // namespace quillmere::core
