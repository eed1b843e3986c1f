#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kavelo/app/state/json_value.hpp"

// The small records that the application state, the messages and the jobs pass around.
namespace kavelo::app {

struct Point {
  float x = 0.0F;
  float y = 0.0F;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  float width = 0.0F;
  float height = 0.0F;
  friend bool operator==(const Size&, const Size&) = default;
};

// A rectangle in logical pixels of the board view.
struct ScreenRect {
  float min_x = 0.0F;
  float min_y = 0.0F;
  float max_x = 0.0F;
  float max_y = 0.0F;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// One tab of the strip: a board tab (board id and title) or the home tab (no id, no title).
struct OpenTab {
  std::optional<std::string> board_id;
  std::string title;
  friend bool operator==(const OpenTab&, const OpenTab&) = default;
};

// A project as a picker offers it; an empty id in the boards filter means every project.
struct ProjectChoice {
  std::string id;
  std::string name;
  friend bool operator==(const ProjectChoice&, const ProjectChoice&) = default;
};

// A board as a message names it.
struct BoardRef {
  std::string id;
  std::string title;
  friend bool operator==(const BoardRef&, const BoardRef&) = default;
};

// One board of the "boards/all" list.
struct BoardSummary {
  std::string id;
  std::string title;
  std::string created_date;  // the date part of created_at, for display
  std::string created_at;    // the timestamp text as received; the sort compares it
  std::string project_id;
  std::string owner_id;
  std::string owner_username;
  std::optional<std::string> preview_url;
  bool is_favorite = false;
  std::string changed_date;  // the date part of the board's last change ("updated_at"), created_at without one
  friend bool operator==(const BoardSummary&, const BoardSummary&) = default;
};

// One project of the projects list.
struct ProjectSummary {
  std::string id;
  std::string name;
  std::string created_date;
  std::string created_at;
  bool is_favorite = false;
  friend bool operator==(const ProjectSummary&, const ProjectSummary&) = default;
};

// The sort choice of the boards and projects pages, in the order the drop-downs list it.
enum class BoardSort : std::uint8_t {
  NewestFirst = 0,  // "Сначала новые"
  ByName = 1,       // "По имени"
  OldestFirst = 2,  // "Сначала старые"
};

// The signed-in user as GET "{}/me" describes it.
struct UserProfile {
  std::string id;
  std::string username;  // the e-mail when the service gave no user name
  std::string email;
  std::string first_name;
  std::string last_name;
  std::optional<std::string> profile_picture_url;
  friend bool operator==(const UserProfile&, const UserProfile&) = default;
};

// What the service said of the stored token at start-up. Only a refusal makes the token worthless: an
// unreachable or failing service says nothing about it, so the token and auth.token are kept.
enum class TokenCheck : std::uint8_t {
  Accepted = 0,     // GET "/me" answered 200 to 299
  Refused = 1,      // GET "/me" answered 401
  Unreachable = 2,  // no answer, another status, or no client could be built
};

// A project's task status or tag.
struct TaskLabel {
  std::string id;
  std::string label;
  std::string color;
  friend bool operator==(const TaskLabel&, const TaskLabel&) = default;
};

// A board member offered as a task card's assignee.
struct AssigneeCandidate {
  std::string user_id;
  std::string name;
  std::string color;
  std::optional<std::string> avatar_url;
  friend bool operator==(const AssigneeCandidate&, const AssigneeCandidate&) = default;
};

// The statuses and tags of a board's project.
struct TaskCardMeta {
  std::string project_id;
  std::vector<TaskLabel> statuses;
  std::vector<TaskLabel> tags;
  friend bool operator==(const TaskCardMeta&, const TaskCardMeta&) = default;
};

// One selected element as the screens see it, read from the host's selection payload.
struct SelectionItem {
  std::uint64_t id = 0;
  std::string entity_type;
  std::vector<std::string> capabilities;
  bool locked = false;
  JsonValue ui;  // the element's property object, unchanged; null when the payload had none
  friend bool operator==(const SelectionItem&, const SelectionItem&) = default;
};

// A decoded picture: 8-bit RGBA rows, top row first.
struct RgbaPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  friend bool operator==(const RgbaPicture&, const RgbaPicture&) = default;
};

// Picture bytes as downloaded; the toolkit decodes them when the picture is first drawn.
struct EncodedPicture {
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const EncodedPicture&, const EncodedPicture&) = default;
};

// Pictures are shared, never changed in place: a replaced picture is a new handle, so comparing handles
// tells a widget whether to redraw without comparing pixels.
using RgbaPictureHandle = std::shared_ptr<const RgbaPicture>;
using EncodedPictureHandle = std::shared_ptr<const EncodedPicture>;

// The sticky note whose reaction picker is open. The position is a board point of the reaction button,
// mapped through the camera on every view pass, so the picker stays on the note while the view moves.
struct ReactionTarget {
  std::uint64_t sticker_id = 0;
  Point position;
  friend bool operator==(const ReactionTarget&, const ReactionTarget&) = default;
};

// One set of the insert panel (icons or emoji): the manifest and the SVG documents fetched so far.
struct IconCatalogue {
  std::vector<std::string> pending;                // names not yet requested, next one last
  std::optional<std::vector<std::string>> names;   // the manifest; absent until it arrived
  std::map<std::string, std::vector<std::uint8_t>> svgs;  // empty bytes: the fetch failed
  friend bool operator==(const IconCatalogue&, const IconCatalogue&) = default;
};

// A shared media start waiting for its moment and its media.
struct PendingPlayback {
  std::uint64_t element = 0;
  double start_at = 0.0;  // wall-clock milliseconds
  float position = 0.0F;  // seconds
  float duration = 0.0F;  // seconds, 0 when unknown
  bool is_video = false;
  std::optional<std::vector<std::uint8_t>> audio_bytes;
  std::optional<std::string> video_url;
  friend bool operator==(const PendingPlayback&, const PendingPlayback&) = default;
};

// Whether the selection carries text, and its first element: the text panel's inputs are refilled only
// when this changes.
struct TextPanelKey {
  bool has_text = false;
  std::optional<std::uint64_t> first_id;
  friend bool operator==(const TextPanelKey&, const TextPanelKey&) = default;
};

}  // namespace kavelo::app
