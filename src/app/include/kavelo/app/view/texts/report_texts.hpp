#pragma once

#include <string_view>

// Every text of the problem report: its dialog, its lines and the answers to sending it.
namespace kavelo::app::texts::report {

inline constexpr std::string_view kTitle = "Сообщить о проблеме";
inline constexpr std::string_view kSubtitle =
    "Опишите ситуацию. Мы приложим технический контекст и отправим обращение в поддержку.";
inline constexpr std::string_view kActionsQuestion = "Что вы делали перед проблемой?";
inline constexpr std::string_view kActionsPlaceholder = "Например: перенёс стикер в layout и обновил доску";
inline constexpr std::string_view kExpectedQuestion = "Что ожидали получить?";
inline constexpr std::string_view kExpectedPlaceholder = "Как должно было работать?";
inline constexpr std::string_view kActualQuestion = "Что получили?";
inline constexpr std::string_view kActualPlaceholder = "Что пошло не так?";
inline constexpr std::string_view kAddFile = "Добавить файл";
inline constexpr std::string_view kAutoContext =
    "Автоматически приложим: Desktop, ОС, архитектуру, версию приложения, текущую доску, пользователя и масштаб.";
inline constexpr std::string_view kCancel = "Отмена";
inline constexpr std::string_view kSend = "Отправить";
inline constexpr std::string_view kSending = "Отправляем…";

// The lines of the dialog; `{}` are counts.
inline constexpr std::string_view kUnnamedAttachment = "Файл";
inline constexpr std::string_view kNotABoard = "Текущая вкладка не является доской";
inline constexpr std::string_view kLinkAttached = "Ссылка на доску: приложить";
inline constexpr std::string_view kLinkNotAttached = "Ссылка на доску: не прикладывать";
inline constexpr std::string_view kAttachmentsHeader = "Вложения: {} / {}";

// Answers to sending; the failure is followed by the service's error.
inline constexpr std::string_view kSendFailedPrefix = "Не удалось отправить обращение: ";
inline constexpr std::string_view kSent = "Обращение отправлено. Мы получили описание проблемы и технический контекст.";

}  // namespace kavelo::app::texts::report
