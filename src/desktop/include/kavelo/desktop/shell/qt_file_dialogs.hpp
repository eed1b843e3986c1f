#pragma once

#include <functional>

#include <QString>

#include "kavelo/app/update/file_dialogs.hpp"

class QWidget;

namespace kavelo::desktop {

// The toolkit's modal file dialogs over the main window.
class QtFileDialogs final : public app::FileDialogs {
 public:
  void set_parent(QWidget* parent) { parent_ = parent; }
  // Runs after each dialog closes, whatever it answered (the shell gives the keyboard back to the board).
  void set_closed_hook(std::function<void()> hook) { closed_hook_ = std::move(hook); }

  std::optional<std::filesystem::path> open_file(const std::string& title, const app::FileFilter& filter) override;
  std::vector<std::filesystem::path> open_files(const std::string& title, const app::FileFilter& filter) override;
  std::optional<std::filesystem::path> save_file(const std::string& proposed_name,
                                                 const app::FileFilter& filter) override;
  std::optional<std::filesystem::path> save_file_titled(const std::string& title, const std::string& proposed_name,
                                                        const app::FileFilter& filter) override;

 private:
  void closed() const;

  QWidget* parent_ = nullptr;
  std::function<void()> closed_hook_;
};

// The dialog's filter text: "Изображения (*.png *.jpg)"; empty (every file) without extensions.
QString dialog_filter(const app::FileFilter& filter);

}  // namespace kavelo::desktop
