/*
 * Asks the running service for cached favicons and compares the answers with the PNG read straight
 * from the build's asset folder. The fixture starts the service on that folder, and its helper
 * percent-encodes a page address into the route's query, so the tests can list addresses as a
 * browser shows them. The last test runs on the plain service fixture instead, with no asset
 * folder set here.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "local_service/service_fixture.hpp"

namespace kavelo::testing {
namespace {

std::string cached_file_bytes(const std::filesystem::path& file) {
  std::ifstream input(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
}

// Keeps ASCII letters, digits and - . _ and writes each other byte as % and two hex digits, high
// half first: ':' is 0x3A and becomes %3A. Unencoded, the ? and # of a tested address would cut
// the request's own query short.
std::string percent_encoded(const std::string& url) {
  std::string out;
  const char* hex = "0123456789ABCDEF";
  for (const unsigned char c : url) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The service with the build's assets, whose favicon folder holds the project's own favicon.
class FaviconRouteTest : public ServiceTest {
 protected:
  void SetUp() override {
    auto options = quick_service_options();
    options.assets_dir = std::filesystem::path(KAVELO_ASSET_DIR);
    start(options);
  }
  WireResponse favicon(const std::string& url) { return call("GET", "/link/favicon?url=" + percent_encoded(url), ""); }
};

TEST_F(FaviconRouteTest, AHostIsAnsweredWithItsCachedPngWhateverItsSpelling) {
  const std::string expected = cached_file_bytes(std::filesystem::path(KAVELO_ASSET_DIR) / "favicons" / "kavelo.local.png");
  ASSERT_FALSE(expected.empty()) << "the build writes the project's favicon";
  for (const char* url : {"https://kavelo.local/x", "https://WWW.Kavelo.Local:443/", "http://user:pw@kavelo.local?q#f"}) {
    SCOPED_TRACE(url);
    const auto answer = favicon(url);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("content-type"), "image/png");
    // Compared as a bool, so that a failure does not print the PNG's bytes.
    EXPECT_TRUE(answer.body == expected);
  }
}

TEST_F(FaviconRouteTest, UnknownHostsAreNotCachedAndNothingElseIsAnAddress) {
  const auto unknown = favicon("https://unknown.example/");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(nlohmann::json::parse(unknown.body), nlohmann::json::parse(R"({"error":"favicon not cached"})"));
  const auto refused = nlohmann::json::parse(R"({"error":"url must be an http or https address"})");
  for (const char* url : {"ftp://x", "https://../etc", "https://", "https://a..b/", "https://.kavelo.local/",
                          "https://[::1]/", "https://a_b/", "kavelo.local"}) {
    SCOPED_TRACE(url);
    const auto answer = favicon(url);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(nlohmann::json::parse(answer.body), refused);
  }
  // The host kavelo.local.x is well formed but has no icon, hence 404 and not 400.
  EXPECT_EQ(favicon("https://kavelo.local.x/../../favicons/kavelo.local").status, 404) << "only the host names the file";
  const auto missing = call("GET", "/link/favicon", "");
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(nlohmann::json::parse(missing.body), refused);
}

TEST_F(ServiceTest, WithoutAnAssetFolderNoFaviconIsCached) {
  const auto answer = call("GET", "/link/favicon?url=https%3A%2F%2Fkavelo.local%2F", "");
  EXPECT_EQ(answer.status, 404);
}

}  // namespace
}  // namespace kavelo::testing
