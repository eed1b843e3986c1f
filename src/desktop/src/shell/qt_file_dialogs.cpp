/*
 * Shows the toolkit's modal file pickers and turns their answers into filesystem paths. Each
 * picker blocks until the user is done, then closed() runs before the answer is looked at, so the
 * hook fires after a cancel as well as after a choice. A cancelled picker comes back as an empty
 * optional, or as an empty list from open_files.
 */
#include "kavelo/desktop/shell/qt_file_dialogs.hpp"

#include <QFileDialog>
#include <QStringList>

namespace kavelo::desktop {

namespace {

// Goes through UTF-16 so that the path type converts to the platform's native encoding: a narrow
// string would be read in the local code page on Windows and could garble a Cyrillic name.
std::filesystem::path to_path(const QString& file) { return std::filesystem::path(file.toStdU16String()); }

}  // namespace

void QtFileDialogs::closed() const {
  if (closed_hook_) closed_hook_();
}

// Extensions are given without their dot: the label "Images" with png and jpg becomes "Images
// (*.png *.jpg)". With no extensions the result is empty, which leaves the dialog unfiltered.
QString dialog_filter(const app::FileFilter& filter) {
  if (filter.extensions.empty()) return {};
  QStringList patterns;
  for (const std::string& extension : filter.extensions) {
    patterns << QStringLiteral("*.") + QString::fromStdString(extension);
  }
  return QString::fromStdString(filter.label) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
         QLatin1Char(')');
}

std::optional<std::filesystem::path> QtFileDialogs::open_file(const std::string& title, const app::FileFilter& filter) {
  const QString file = QFileDialog::getOpenFileName(parent_, QString::fromStdString(title), {}, dialog_filter(filter));
  closed();
  if (file.isEmpty()) return std::nullopt;
  return to_path(file);
}

std::vector<std::filesystem::path> QtFileDialogs::open_files(const std::string& title, const app::FileFilter& filter) {
  std::vector<std::filesystem::path> paths;
  const QStringList files = QFileDialog::getOpenFileNames(parent_, QString::fromStdString(title), {}, dialog_filter(filter));
  closed();
  for (const QString& file : files) paths.push_back(to_path(file));
  return paths;
}

std::optional<std::filesystem::path> QtFileDialogs::save_file(const std::string& proposed_name,
                                                              const app::FileFilter& filter) {
  return save_file_titled({}, proposed_name, filter);
}

std::optional<std::filesystem::path> QtFileDialogs::save_file_titled(const std::string& title,
                                                                     const std::string& proposed_name,
                                                                     const app::FileFilter& filter) {
  // The proposed name goes in the starting-path argument: a bare file name there is preselected in
  // the dialog.
  const QString file = QFileDialog::getSaveFileName(parent_, QString::fromStdString(title),
                                                    QString::fromStdString(proposed_name), dialog_filter(filter));
  closed();
  if (file.isEmpty()) return std::nullopt;
  return to_path(file);
}

}  // namespace kavelo::desktop
