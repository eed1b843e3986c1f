#include "kavelo/app/service/rest_transport.hpp"

#include "kavelo/app/service/board_lists.hpp"
#include "local_service/service_fixture.hpp"

namespace kavelo::app {
namespace {

class RestTransportTest : public kavelo::testing::ServiceTest {};

TEST_F(RestTransportTest, TrailingSlashesAndMissingTokenAgainstTheService) {
  for (const std::string& base : {service->api_base(), service->api_base() + "//"}) {
    auto transport = rest_transport(base);
    const auto answer = transport(service_request("GET", service_url(base, {"me"}), owner_token));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->status, 200);
    const auto refused = transport(service_request("GET", service_url(base, {"me"}), std::nullopt));
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_EQ(refused->status, 401);
  }
  const auto seen = service->requests();
  ASSERT_EQ(seen.size(), 4U);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].path, "/api/v1/me");
    EXPECT_EQ(seen[i].header("authorization").has_value(), i % 2 == 0) << i;
  }
}

TEST_F(RestTransportTest, CreatedAndNoContentSucceedARefusalNamesItsStatus) {
  const std::string base = service->api_base();
  struct Case { int status; const char* body; bool ok; };
  for (const Case c : {Case{201, R"({"id": "n1"})", true}, Case{204, "", false}, Case{409, "", false}}) {
    ASSERT_TRUE(service->force("GET /me", local_service::ForcedAnswer{.status = c.status, .body = c.body}));
    auto transport = rest_transport(base);
    const auto answer = transport(service_request("GET", service_url(base, {"me"}), owner_token));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(is_success_status(answer->status) == (c.status < 300)) << c.status;
    const auto created = board_created_from_answer(answer, "T");
    EXPECT_EQ(created.has_value(), c.ok) << c.status;
    if (c.status == 409) {
      EXPECT_EQ(created.error(), "create board failed: HTTP 409 Conflict");
    }
  }
}

}  // namespace
}  // namespace kavelo::app
