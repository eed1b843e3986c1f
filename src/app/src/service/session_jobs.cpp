/*
 * Builds the jobs that test a token or sign a user in by environment or password. A builder packs
 * its arguments into a Job, and the network operation is created when the job's closure runs,
 * which waits for it with await_blocking and wraps the answer in a message. The two sign-ins end
 * in the same SignInFinished message.
 */
#include "kavelo/app/service/session_jobs.hpp"

#include "kavelo/app/settings/local_files.hpp"
#include "quillmere/client/rest/sign_in.hpp"
#include "tasks/await_blocking.hpp"

namespace kavelo::app {

namespace {

// There is no default label, so a compiler can warn when an enumerator is added. A value that
// matches no case ends as Unreachable, never as Accepted.
TokenCheck from_client(quillmere::client::TokenCheck answer) {
  switch (answer) {
    case quillmere::client::TokenCheck::Accepted: return TokenCheck::Accepted;
    case quillmere::client::TokenCheck::Refused: return TokenCheck::Refused;
    case quillmere::client::TokenCheck::Unreachable: break;
  }
  return TokenCheck::Unreachable;
}

}  // namespace

Job check_token(std::string api_base, std::string token) {
  // The input list gets "present" in place of the token. It copies api_base, so it must be built
  // before the capture below moves that string away.
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", "present"}};
  return Job{"check_token", std::move(inputs), {},
             [api_base = std::move(api_base), token = std::move(token)] {
               auto operation = quillmere::client::check_token(api_base, token);
               const auto answer = await_blocking(std::move(operation));
               return make_message<msg::TokenChecked>(from_client(answer));
             }};
}

Job sign_in_from_env(quillmere::utils::EnvLookup env) {
  // The inputs stay empty; the base address is worked out from the captured env when the job runs.
  return Job{"sign_in_from_env", {}, {}, [env = std::move(env)] {
               auto operation = quillmere::client::sign_in_from_env(api_base_url(env), env);
               auto result = await_blocking(std::move(operation));
               return make_message<msg::SignInFinished>(std::move(result));
             }};
}

Job password_sign_in(std::string api_base, std::string email, std::string password) {
  std::vector<JobInput> inputs{{"api_base", api_base}, {"email", email}, {"password", "present"}};
  return Job{"password_sign_in", std::move(inputs), {},
             [api_base = std::move(api_base), email = std::move(email), password = std::move(password)] {
               auto operation = quillmere::client::sign_in_with_password(api_base, email, password);
               auto result = await_blocking(std::move(operation));
               return make_message<msg::SignInFinished>(std::move(result));
             }};
}

}  // namespace kavelo::app
