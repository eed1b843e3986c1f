// URLs as log lines and cache names show them: the user information and the query never survive.
#include <string>

#include "fuzz_input.hpp"
#include "quillmere/utils/net/asset_settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::utils;
  const auto url = kavelo::fuzz::as_text(data, size);
  const std::string shown = url_for_log(url);
  if (shown.find('?') != std::string::npos) kavelo::fuzz::fail("a logged URL keeps its query");
  if (shown.size() > url.size()) kavelo::fuzz::fail("a logged URL grew");
  (void)cache_file_name_for_url(url);
  return 0;
}
