/*
 * Supplies Russian wording for the toolkit's own menus, dialog buttons and file dialog.
 * install_toolkit_texts() registers a translator with the application, and the toolkit then calls
 * translate() for each text it looks up. That searches a constant table by context and source
 * text; a text without an entry falls through to other translators and in the end to the toolkit's
 * own wording.
 */
#include "kavelo/desktop/shell/toolkit_texts.hpp"

#include <QCoreApplication>

#include <array>
#include <string_view>

namespace kavelo::desktop {

namespace {

// One translation. Context and source together form the key, since the same source occurs under
// several contexts: "Delete" is listed for QLineEdit, QWidgetTextControl and QFileDialog.
struct ToolkitText {
  std::string_view context;
  // Must equal the toolkit's text byte for byte, with its "&", line breaks and trailing spaces:
  // "&Delete" and "Delete" are separate entries of QFileDialog, and "Show " ends in a space.
  std::string_view source;
  // UTF-8 and null-terminated, as its length is found from the terminator. A "%1" in the source
  // has to stay in the translation, because the toolkit puts the file name there after the lookup.
  const char* russian;
};

// The "&" marks the letter of an entry's keyboard accelerator, as in the toolkit's own texts.
constexpr auto kToolkitTexts = std::to_array<ToolkitText>({
    // The edit menu of one-line and multi-line text fields.
    {"QLineEdit", "&Undo", "&Отменить"},
    {"QLineEdit", "&Redo", "&Повторить"},
    {"QLineEdit", "Cu&t", "&Вырезать"},
    {"QLineEdit", "&Copy", "&Копировать"},
    {"QLineEdit", "&Paste", "Вст&авить"},
    {"QLineEdit", "Delete", "Удалить"},
    {"QLineEdit", "Select All", "Выделить всё"},
    {"QWidgetTextControl", "&Undo", "&Отменить"},
    {"QWidgetTextControl", "&Redo", "&Повторить"},
    {"QWidgetTextControl", "Cu&t", "&Вырезать"},
    {"QWidgetTextControl", "&Copy", "&Копировать"},
    {"QWidgetTextControl", "Copy &Link Location", "Копировать &адрес ссылки"},
    {"QWidgetTextControl", "&Paste", "Вст&авить"},
    {"QWidgetTextControl", "Delete", "Удалить"},
    {"QWidgetTextControl", "Select All", "Выделить всё"},
    // The menu of a scroll bar.
    {"QScrollBar", "Scroll here", "Прокрутить сюда"},
    {"QScrollBar", "Top", "В начало"},
    {"QScrollBar", "Bottom", "В конец"},
    {"QScrollBar", "Left edge", "К левому краю"},
    {"QScrollBar", "Right edge", "К правому краю"},
    {"QScrollBar", "Page up", "На страницу вверх"},
    {"QScrollBar", "Page down", "На страницу вниз"},
    {"QScrollBar", "Page left", "На страницу влево"},
    {"QScrollBar", "Page right", "На страницу вправо"},
    {"QScrollBar", "Scroll up", "Прокрутить вверх"},
    {"QScrollBar", "Scroll down", "Прокрутить вниз"},
    {"QScrollBar", "Scroll left", "Прокрутить влево"},
    {"QScrollBar", "Scroll right", "Прокрутить вправо"},
    // Dialog buttons.
    {"QPlatformTheme", "OK", "ОК"},
    {"QPlatformTheme", "Cancel", "Отмена"},
    {"QPlatformTheme", "Open", "Открыть"},
    {"QPlatformTheme", "Save", "Сохранить"},
    {"QPlatformTheme", "Close", "Закрыть"},
    {"QPlatformTheme", "Apply", "Применить"},
    {"QPlatformTheme", "&Yes", "&Да"},
    {"QPlatformTheme", "&No", "&Нет"},
    {"QPlatformTheme", "Yes", "Да"},
    {"QPlatformTheme", "No", "Нет"},
    // The file dialog, when the desktop offers no dialog of its own.
    {"QFileDialog", "Open", "Открыть"},
    {"QFileDialog", "Save As", "Сохранить как"},
    {"QFileDialog", "Look in:", "Папка:"},
    {"QFileDialog", "Back", "Назад"},
    {"QFileDialog", "Go back", "Перейти назад"},
    {"QFileDialog", "Forward", "Вперёд"},
    {"QFileDialog", "Go forward", "Перейти вперёд"},
    {"QFileDialog", "Parent Directory", "Родительская папка"},
    {"QFileDialog", "Go to the parent directory", "Перейти в родительскую папку"},
    {"QFileDialog", "Create New Folder", "Создать папку"},
    {"QFileDialog", "Create a New Folder", "Создать новую папку"},
    {"QFileDialog", "List View", "Список"},
    {"QFileDialog", "Change to list view mode", "Показать списком"},
    {"QFileDialog", "Detail View", "Подробно"},
    {"QFileDialog", "Change to detail view mode", "Показать подробно"},
    {"QFileDialog", "Sidebar", "Боковая панель"},
    {"QFileDialog", "List of places and bookmarks", "Места и закладки"},
    {"QFileDialog", "Files", "Файлы"},
    {"QFileDialog", "Files of type:", "Тип файлов:"},
    {"QFileDialog", "File &name:", "&Имя файла:"},
    {"QFileDialog", "Directory:", "Папка:"},
    {"QFileDialog", "&Open", "&Открыть"},
    {"QFileDialog", "&Save", "&Сохранить"},
    {"QFileDialog", "&Choose", "&Выбрать"},
    {"QFileDialog", "All Files (*)", "Все файлы (*)"},
    {"QFileDialog", "Show ", "Показать "},
    {"QFileDialog", "&Rename", "&Переименовать"},
    {"QFileDialog", "&Delete", "&Удалить"},
    {"QFileDialog", "Delete", "Удалить"},
    {"QFileDialog", "Show &hidden files", "Показать &скрытые файлы"},
    {"QFileDialog", "&New Folder", "&Новая папка"},
    {"QFileDialog", "New Folder", "Новая папка"},
    {"QFileDialog", "Recent Places", "Недавние места"},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?", "%1 уже существует.\nЗаменить его?"},
    {"QFileDialog", "Are you sure you want to delete '%1'?", "Удалить «%1»?"},
    {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?",
     "«%1» защищён от записи.\nВсё равно удалить?"},
    {"QFileDialog", "Could not delete directory.", "Не удалось удалить папку."},
    {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
     "%1\nФайл не найден.\nПроверьте, правильно ли указано имя файла."},
    {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
     "%1\nПапка не найдена.\nПроверьте, правильно ли указано имя папки."},
    {"QFileSystemModel", "Name", "Имя"},
    {"QFileSystemModel", "Size", "Размер"},
    {"QFileSystemModel", "Type", "Тип"},
    {"QFileSystemModel", "Date Modified", "Изменён"},
    {"QFileSystemModel", "Computer", "Компьютер"},
    {"QFileSystemModel", "My Computer", "Мой компьютер"},
    {"QAbstractFileIconProvider", "Drive", "Диск"},
    {"QAbstractFileIconProvider", "Folder", "Папка"},
    {"QAbstractFileIconProvider", "File", "Файл"},
});

}  // namespace

// Scans the table in order and returns the first entry whose context and source both match.
// QFileDialog with "Save As" gives "Сохранить как", while "Save as" finds nothing because case
// counts. The disambiguation and the plural number are ignored, so an entry has one form for every
// count.
QString ToolkitTexts::translate(const char* context, const char* source, const char* /*disambiguation*/,
                                int /*n*/) const {
  // A string_view cannot be built from a null pointer, so this check has to precede the two views
  // below.
  if (context == nullptr || source == nullptr) return {};
  // The views borrow the caller's strings for the length of the call, and make the comparison go
  // by content and not by pointer.
  const std::string_view wanted_context(context);
  const std::string_view wanted_source(source);
  for (const ToolkitText& text : kToolkitTexts) {
    if (text.context == wanted_context && text.source == wanted_source) return QString::fromUtf8(text.russian);
  }
  // A null string tells the toolkit that this translator has no answer. A non-null empty string
  // would count as a translation and blank the text.
  return {};
}

// Can be called again for the same application: a table found among its direct children ends the
// call, so no second one is installed. The boot runner calls it before the main window is built,
// so the window's widgets find the texts from the start.
void install_toolkit_texts(QCoreApplication& application) {
  // One table per application, owned by it: the toolkit keeps a pointer for as long as the application lives.
  if (application.findChild<ToolkitTexts*>(QString(), Qt::FindDirectChildrenOnly) != nullptr) return;
  // Passing the application as parent is what ties the table's life to it; installTranslator()
  // itself does not take ownership.
  QCoreApplication::installTranslator(new ToolkitTexts(&application));
}

}  // namespace kavelo::desktop
