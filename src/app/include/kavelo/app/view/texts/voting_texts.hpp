#pragma once

#include <string_view>

// Every text of voting: the new-vote card, the join prompt, the vote bar, the starter's panel and the results.
namespace kavelo::app::texts::voting {

// New vote.
inline constexpr std::string_view kNewVote = "Новое голосование";
inline constexpr std::string_view kSelectAtLeastTwo = "Выделите минимум 2 объекта, чтобы голосовать за них";
inline constexpr std::string_view kSelectedCount = "Выбрано объектов: {}";
inline constexpr std::string_view kVotes = "Голосов";
inline constexpr std::string_view kMinutes = "Время (мин)";
inline constexpr std::string_view kAnonymous = "Анонимно";
inline constexpr std::string_view kYes = "Да";
inline constexpr std::string_view kNo = "Нет";
inline constexpr std::string_view kCancel = "Отмена";
inline constexpr std::string_view kStart = "Начать голосование";

// Join prompt and vote bar; the starter's name follows "от ", the time left follows "Осталось: ".
inline constexpr std::string_view kStarted = "Голосование началось";
inline constexpr std::string_view kByPrefix = "от ";
inline constexpr std::string_view kSomeParticipant = "участник";
inline constexpr std::string_view kVotesAnonymous = "Голоса анонимны";
inline constexpr std::string_view kVotesNamed = "Голоса именные";
inline constexpr std::string_view kRemainingPrefix = "Осталось: ";
inline constexpr std::string_view kJoin = "Участвовать";
inline constexpr std::string_view kDecline = "Не участвую";
inline constexpr std::string_view kCastVotes = "Отдайте голоса";
inline constexpr std::string_view kFinish = "Закончить";

// The starter's panel; counts come before the suffixes.
inline constexpr std::string_view kJoinedSuffix = " участн.";
inline constexpr std::string_view kVotedSuffix = " проголосовали";
inline constexpr std::string_view kEndVoting = "Завершить голосование";
inline constexpr std::string_view kSearchByName = "Поиск по имени";
inline constexpr std::string_view kVoted = "Проголосовал";
inline constexpr std::string_view kWaiting = "Ожидание";

// Results: `{}` are the votes, the voters and the anonymous mark.
inline constexpr std::string_view kResultsTitle = "Результаты ранжирования";
inline constexpr std::string_view kClose = "Закрыть";
inline constexpr std::string_view kResultsSummary = "{} голос(ов) • проголосовало: {}{}";
inline constexpr std::string_view kAnonymousMark = " • анонимно";

}  // namespace kavelo::app::texts::voting
