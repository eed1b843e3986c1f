#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "kavelo/app/board/element_style_actions.hpp"
#include "kavelo/app/state/records.hpp"
#include "kavelo/app/update/task.hpp"

// The element actions the dispatcher calls that start work beyond a property write: the sticker tool, the
// icon catalogues, preparing media playback, the image export, task-card label edits, vote participation.
// Each acts at once on the active board or returns the one task to start (none is a normal result); the
// tasks carry copies of what they need.
namespace kavelo::app {

struct AppState;
struct UiThreadSlots;
class FileDialogs;

// The active tab's board id and title; none on the home tab.
std::optional<std::string> active_tab_board_id(const AppState& state);
std::optional<std::string> active_board_title(const AppState& state);

// The sticker tool ("sticker-stack" in stack mode) with the preset colour and empty author values; defined
// with the sticker's rules, whose tools these are.
void activate_sticker_tool(const AppState& state, UiThreadSlots& slots);

// The asset folder of a set: "emoji/smiles" or "svg".
std::string_view icon_set_folder(bool emoji);
// "{asset base}/assets/{folder}/manifest.json".
std::string icon_manifest_url(std::string_view asset_base, bool emoji);
// "{asset base}/assets/{folder}/{name}.svg", the name's UTF-8 bytes percent-encoded except A–Z a–z 0–9 - . _ ~.
std::string icon_svg_url(std::string_view asset_base, bool emoji, std::string_view name);
Task start_asset_manifest_fetch(const AppState& state, bool emoji);
Task load_icon_svg(const AppState& state, bool emoji, std::string name);

// A play request from the board ("audio_play", "video_play"): replaces `pending_playback` (media slots
// empty, start 700 ms from now, the payload's "time" and "duration", 0 when not numbers) and returns the
// preparation task.
Task start_media_playback(AppState& state, double now_ms, std::uint64_t element, bool video, const nlohmann::json& payload);
// The task that presigns the payload's "object_key" (or keeps its "url") and loads the sound file or names
// the playable URL; none without a board tab or when both are empty.
Task prepare_audio_playback(const AppState& state, std::uint64_t element, const nlohmann::json& payload);
Task prepare_video_playback(const AppState& state, std::uint64_t element, const nlohmann::json& payload);

// The file extension of an export format: "jpeg" → "jpg", "svg", "pdf", anything else "png".
std::string_view export_extension(std::string_view format);
// The proposed name: the trimmed title and the extension, "board" for a blank title. "/", "\" and
// control characters become "_", so that a title names a file and never a folder.
std::string export_file_name(std::string_view title, std::string_view extension);
// Asks for the target with the save dialog ("Сохранить"); once chosen, shows "Генерация PNG…" (and so on)
// and returns the export task with the pixel limit, which only raster formats carry. None on the home tab
// or when the dialog is cancelled, with nothing changed.
Task start_board_export(AppState& state, FileDialogs& dialogs, std::string_view format,
                        std::optional<std::uint32_t> export_size);

// What the selected task card takes when a status or tag it uses changes: {"status", "statusLabel",
// "statusColor"} for its status, or its whole "tags" in their order with that tag's new values; none when
// nothing is selected or the card does not use the label.
std::optional<PropertyChange> label_change_on_card(const AppState& state, bool status, const TaskLabel& changed);
// Renames and/or recolours the status or tag being edited (`open_label_menu`, "{kind}:{id}") in the local
// list at once, mirrors the change on the selected task card when the card uses it, and returns the
// service update. None without the key, its ":", a known project, or a non-empty label or colour.
Task apply_task_label_change(AppState& state, UiThreadSlots& slots, std::optional<std::string> label,
                             std::optional<std::string> color);
// The reload of the project's statuses and tags for `task_meta_board_id`; none without it.
Task load_task_card_meta(const AppState& state);
// The user's answer to the board's vote ("joined" or "declined"); none on the home tab.
Task send_voting_participation(const AppState& state, std::string status);

}  // namespace kavelo::app
