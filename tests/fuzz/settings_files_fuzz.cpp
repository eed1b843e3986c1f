// The local settings files, which anything with the user's rights may have written: the same bytes read as
// the session file (board tabs and the active one) and as the preferences. A malformed file reads as its
// defaults, and every tab read names its board.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "fuzz_input.hpp"
#include "kavelo/app/settings/local_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kavelo-settings-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path session = folder / "session.json";
  {
    std::ofstream file(session, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const kavelo::app::EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "QUILLMERE_SESSION_FILE") return session.string();
    return std::nullopt;
  };
  const auto read = kavelo::app::read_session(env);
  for (const auto& tab : read.boards) {
    if (!tab.board_id) kavelo::fuzz::fail("a saved tab without its board");
  }
  // The same bytes as "prefs.json", the session file's sibling.
  std::filesystem::copy_file(session, folder / "prefs.json", std::filesystem::copy_options::overwrite_existing);
  const std::string view = kavelo::app::read_board_view(env);
  if (view != "grid" && view != "list") kavelo::fuzz::fail("a board view other than grid or list");
  std::filesystem::remove_all(folder);
  return 0;
}
