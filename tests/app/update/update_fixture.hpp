/*
 * Support code for tests that drive a dispatcher one message at a time. A test calls send(), which
 * runs a message through update() against the shared state, then checks the returned Task, the
 * state or the files on disk. The environment variables set in SetUp steer the session file into a
 * folder of the test's own. That dispatcher is wired to NoDialogs, so a test that needs a save
 * answer has to construct a Dispatcher with SaveDialogs itself.
 */
#pragma once

// A dispatcher on a manual clock with its own settings folder (session.json, prefs.json and window.json
// beside the session file) and no file dialogs.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kavelo/app/update/dispatcher.hpp"
#include "kavelo/app/update/file_dialogs.hpp"
#include "quillmere/utils/clock.hpp"
#include "support/test_folder.hpp"

namespace kavelo::app::test {

namespace fs = std::filesystem;

class NoDialogs final : public FileDialogs {
 public:
  std::optional<fs::path> open_file(const std::string&, const FileFilter&) override { return std::nullopt; }
  std::vector<fs::path> open_files(const std::string&, const FileFilter&) override { return {}; }
  std::optional<fs::path> save_file(const std::string&, const FileFilter&) override { return std::nullopt; }
};

// A save dialog that answers with a fixed path (or cancels) and remembers the names and titles it was given.
class SaveDialogs final : public FileDialogs {
 public:
  std::optional<fs::path> open_file(const std::string&, const FileFilter&) override { return std::nullopt; }
  std::vector<fs::path> open_files(const std::string&, const FileFilter&) override { return {}; }
  std::optional<fs::path> save_file(const std::string& proposed_name, const FileFilter&) override {
    proposed.push_back(proposed_name);
    return answer;
  }
  // A titled call is recorded in both lists and an untitled one only in proposed, so the two lists
  // line up by index only when no plain save_file call is mixed in.
  std::optional<fs::path> save_file_titled(const std::string& title, const std::string& proposed_name,
                                           const FileFilter& filter) override {
    titles.push_back(title);
    return save_file(proposed_name, filter);
  }
  // Empty until a test sets it, so the dialog cancels by default.
  std::optional<fs::path> answer;
  std::vector<std::string> proposed;
  std::vector<std::string> titles;
};

// A file that cannot be opened gives nullopt, while an empty file gives an empty string, so a test
// can tell the two apart.
inline std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::string> job_names(const Task& task) {
  std::vector<std::string> names;
  for (const Job* job : task.jobs()) names.push_back(job->name);
  return names;
}

class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = kavelo::testing::temp_folder_for_test("kavelo-update-");
    // Clears what an earlier run may have left. The folder does not exist afterwards, so a test
    // that writes a file itself must create conf first.
    fs::remove_all(folder_);
    ::setenv("QUILLMERE_SESSION_FILE", session_file().c_str(), 1);
    ::setenv("QUILLMERE_API", "http://127.0.0.1:9/api/v1", 1);
  }
  void TearDown() override {
    ::unsetenv("QUILLMERE_SESSION_FILE");
    ::unsetenv("QUILLMERE_API");
    fs::remove_all(folder_);
  }

  fs::path session_file() const { return folder_ / "conf" / "session.json"; }
  fs::path beside(const char* name) const { return folder_ / "conf" / name; }

  template <typename Variant, typename... Args>
  Task send(Args&&... args) {
    MessagePtr message = make_message<Variant>(std::forward<Args>(args)...);
    return dispatcher.update(state, std::move(*message));
  }
  UiThreadSlots& slots() { return dispatcher.slots(); }

  quillmere::utils::ManualClock clock{1'700'000'000'000};
  NoDialogs dialogs;
  // Members are built in declaration order, so clock and dialogs must stay above this line.
  // Construction also comes before SetUp, when the environment variables are not yet set.
  Dispatcher dispatcher{clock, dialogs};
  AppState state;

 private:
  fs::path folder_;
};

}  // namespace kavelo::app::test
