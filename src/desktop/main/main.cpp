// kavelo: the desktop program. Takes no arguments; everything it needs comes from the environment and
// the settings files. Exits 0 when the window was closed, 1 when the window loop failed.
#include <cstdio>
#include <cstdlib>

#include <spdlog/spdlog.h>

#include "kavelo/app/boot/boot.hpp"
#include "kavelo/app/settings/local_files.hpp"
#include "kavelo/app/shell/startup.hpp"
#include "kavelo/desktop/shell/qt_boot_runner.hpp"
#include "quillmere/utils/env.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/asset_settings.hpp"

namespace {

// The toolkit's back-end choice is handed on unchanged when it is text; a value that is not valid text
// counts as unset, so it is removed before the toolkit can read it.
void drop_unreadable_platform_choice() {
  constexpr const char* name = "QT_QPA_PLATFORM";
  if (std::getenv(name) != nullptr && !quillmere::utils::env_var(name)) unsetenv(name);
}

[[noreturn]] void end_process(int code) {
  // Quick exit: the background pool may still be waiting on the network, and nothing is left to save.
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(code);
}

}  // namespace

int main(int /*argc*/, char** argv) {
  quillmere::utils::init_logging();
  const quillmere::utils::EnvLookup env = quillmere::utils::process_env();
  quillmere::utils::set_base_url(kavelo::app::asset_base_url(env));
  if (auto cache = quillmere::utils::asset_cache_dir_from_env(env)) quillmere::utils::set_cache_dir(*cache);
  drop_unreadable_platform_choice();

  kavelo::desktop::QtBootRunner runner(argv[0] != nullptr ? argv[0] : "kavelo",
                                       kavelo::desktop::WindowSettings{kavelo::app::load_window_size(env)});
  const kavelo::app::Done run = kavelo::app::boot(runner, env);
  end_process(run ? 0 : 1);
}
