#pragma once

#include <string>

#include "kavelo/app/update/task.hpp"
#include "quillmere/utils/env.hpp"

// The jobs that obtain or check the service session at start-up. Neither keeps nor shows the token: its
// job input reads "present".
namespace kavelo::app {

// GET "{api_base}/me" with the token: `TokenChecked` with the three-way answer.
Job check_token(std::string api_base, std::string token);

// Signs in with QUILLMERE_EMAIL and QUILLMERE_PASSWORD against `api_base_url`, all read from `env` when
// the job runs: `SignInFinished` with the token or the failure ("no env email", "no env password", or
// the sign-in's own text).
Job sign_in_from_env(quillmere::utils::EnvLookup env);

// Signs in with the e-mail form's address and password against `api_base`: `SignInFinished` with the token
// or the sign-in's own failure text. The password is neither shown among the job's inputs nor logged.
Job password_sign_in(std::string api_base, std::string email, std::string password);

}  // namespace kavelo::app
