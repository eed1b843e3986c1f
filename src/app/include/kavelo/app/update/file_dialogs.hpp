#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The native open and save dialogs, shown modally from inside the handler that needs a file. The window
// layer implements them with the toolkit's dialogs; tests answer with fixed paths.
namespace kavelo::app {

struct FileFilter {
  std::string label;                    // "Изображения"
  std::vector<std::string> extensions;  // without the dot: "png", "jpg"
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // None when the user cancels.
  virtual std::optional<std::filesystem::path> open_file(const std::string& title, const FileFilter& filter) = 0;
  // Empty when the user cancels.
  virtual std::vector<std::filesystem::path> open_files(const std::string& title, const FileFilter& filter) = 0;
  virtual std::optional<std::filesystem::path> save_file(const std::string& proposed_name,
                                                         const FileFilter& filter) = 0;
  // The same under a window title; dialogs that show none fall back to the untitled one.
  virtual std::optional<std::filesystem::path> save_file_titled(const std::string& title,
                                                                const std::string& proposed_name,
                                                                const FileFilter& filter) {
    static_cast<void>(title);
    return save_file(proposed_name, filter);
  }
};

}  // namespace kavelo::app
