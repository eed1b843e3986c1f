#pragma once

#include <string_view>

// Every text of the sign-in screen and of signing in.
namespace kavelo::app::texts::sign_in {

inline constexpr std::string_view kTagline = "Тут начинается то, чего ещё нет";
inline constexpr std::string_view kSigningIn = "Вход…";
inline constexpr std::string_view kWithGoogle = "Продолжить с Google";
inline constexpr std::string_view kWithEmail = "Продолжить с email";
inline constexpr std::string_view kEmail = "Email";
inline constexpr std::string_view kPassword = "Пароль";
inline constexpr std::string_view kSignIn = "Войти";
inline constexpr std::string_view kBack = "← Назад";

// Google sign-in without a client id configured.
inline constexpr std::string_view kNoGoogleClientId = "QUILLMERE_GOOGLE_CLIENT_ID не задан";

}  // namespace kavelo::app::texts::sign_in
