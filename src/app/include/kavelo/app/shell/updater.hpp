#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "quillmere/utils/env.hpp"

// Update checks through the updater library, which is not linked in: it is loaded at run time, its
// exports are bound by name, and it is started once per process by the first periodic tick. After the
// start the library works on its own (daily checks, its own dialogs); no failure of it reaches the user.
namespace kavelo::app {

// ---- The library binding

// The address of an exported function of a loaded module. The name may end with one NUL; any other NUL
// in it is an error. Errors read "missing <name>: <cause>", the name without its final NUL.
std::expected<void*, std::string> get_proc(void* module, std::string_view name);

// The variable's value unchanged when it holds text that is not only white space; else the default under
// the same rule; else none.
std::optional<std::string> env_or_default(const quillmere::utils::EnvLookup& env, std::string_view name,
                                          std::optional<std::string_view> fallback);

// ---- The start

inline constexpr std::string_view appcast_url_variable = "KAVELO_WINSPARKLE_APPCAST_URL";
inline constexpr std::string_view public_key_variable = "KAVELO_WINSPARKLE_EDDSA_PUBLIC_KEY";
inline constexpr int update_check_interval_seconds = 86400;

struct UpdaterSettings {
  std::string library_path = "WinSparkle.dll";
  quillmere::utils::EnvLookup env = quillmere::utils::process_env();
  // The feed and its key when the environment gives none (deployment settings of the build).
  std::optional<std::string> default_appcast_url;
  std::optional<std::string> default_public_key;
};

// The build's defaults: the feed under the update host's "/releases/windows/appcast.xml" and its key.
UpdaterSettings default_updater_settings();

// 0 not tried yet, 1 started, 2 disabled or unavailable.
enum class UpdaterState : std::uint8_t { NotTried = 0, Started = 1, Off = 2 };

// One process's updater: tried once, whatever the outcome, and the started library kept loaded until the
// process ends (its cleanup is bound but never called).
class Updater {
 public:
  Updater();
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  UpdaterState state() const { return state_.load(); }
  // The attempt while the state is NotTried; nothing afterwards. Logs one line under "kavelo::winsparkle".
  void start_once(const UpdaterSettings& settings);

 private:
  struct Slot;
  std::atomic<UpdaterState> state_{UpdaterState::NotTried};
  std::mutex slot_lock_;
  std::unique_ptr<Slot> slot_;
};

// The process's one updater.
Updater& process_updater();

// What the library's shutdown request does: an orderly quit posted to the UI loop, so that pending edits
// are sent and saved first. The function may be called on the library's own thread. Without one the
// request is logged and ignored.
void set_updater_quit_request(std::function<void()> quit);

}  // namespace kavelo::app
