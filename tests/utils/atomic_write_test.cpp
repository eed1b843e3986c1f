#include "quillmere/utils/net/atomic_write.hpp"
#include "support/test_folder.hpp"

#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using quillmere::utils::write_atomic;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string fmt_mask(::mode_t mask) { return "umask" + std::to_string(mask); }

class AtomicWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(KAVELO_TEST_OUTPUT_DIR) / "atomic_write" /
              kavelo::testing::test_name_for_path();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  fs::path folder_;
};

TEST_F(AtomicWrite, CreatesMissingFoldersAndLeavesNoTemporary) {
  const auto target = folder_ / "a" / "b" / "c.png";
  write_atomic(target, bytes_of("png bytes"));
  EXPECT_EQ(read_file(target), "png bytes");
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"c.png"});
}

TEST_F(AtomicWrite, ReplacesExistingFile) {
  const auto target = folder_ / "0123456789abcdef";
  write_atomic(target, bytes_of("first, longer content"));
  write_atomic(target, bytes_of("second"));
  EXPECT_EQ(read_file(target), "second");
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"0123456789abcdef"});
}

TEST_F(AtomicWrite, EmptyBodyGivesEmptyFile) {
  const auto target = folder_ / "empty";
  write_atomic(target, {});
  ASSERT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(AtomicWrite, ParentThatIsAFileStopsSilently) {
  std::ofstream(folder_ / "plain") << "x";
  write_atomic(folder_ / "plain" / "child", bytes_of("data"));
  EXPECT_EQ(read_file(folder_ / "plain"), "x");
}

TEST_F(AtomicWrite, FailedRenameKeepsTargetAndRemovesTemporary) {
  // A non-empty folder cannot be replaced by a file.
  const auto target = folder_ / "busy";
  fs::create_directories(target / "inside");
  write_atomic(target, bytes_of("data"));
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"busy"});
}

TEST_F(AtomicWrite, ConcurrentWritersNeverLeaveATornFile) {
  const auto target = folder_ / "shared";
  constexpr std::size_t size = 256 * 1024;
  std::vector<std::thread> writers;
  for (int writer = 0; writer < 6; ++writer) {
    writers.emplace_back([&, writer] {
      const std::vector<std::uint8_t> payload(size, static_cast<std::uint8_t>('a' + writer));
      for (int round = 0; round < 20; ++round) write_atomic(target, payload);
    });
  }
  bool torn = false;
  std::thread reader([&] {
    for (int read = 0; read < 200; ++read) {
      const auto content = read_file(target);
      if (content.empty()) continue;  // not written yet
      if (content.size() != size || content.find_first_not_of(content.front()) != std::string::npos) torn = true;
    }
  });
  for (auto& w : writers) w.join();
  reader.join();
  EXPECT_FALSE(torn);
  const auto final_content = read_file(target);
  ASSERT_EQ(final_content.size(), size);
  EXPECT_EQ(final_content.find_first_not_of(final_content.front()), std::string::npos);
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"shared"});
}

// Rights set for a write are exact whatever the umask; folders that existed keep theirs.
TEST_F(AtomicWrite, GivenRightsHoldUnderAnyUmask) {
  using P = fs::perms;
  const quillmere::utils::WritePermissions rights{P::owner_read | P::owner_write, P::owner_all};
  fs::permissions(folder_, P::owner_all | P::group_read | P::group_exec);
  for (const ::mode_t mask : {::mode_t{0}, ::mode_t{0777}}) {
    const ::mode_t previous = ::umask(mask);
    const auto target = folder_ / fmt_mask(mask) / "deeper" / "secret";
    write_atomic(target, bytes_of("s"), rights);
    ::umask(previous);
    EXPECT_EQ(read_file(target), "s") << mask;
    EXPECT_EQ(fs::status(target).permissions() & P::mask, P::owner_read | P::owner_write) << mask;
    EXPECT_EQ(fs::status(target.parent_path()).permissions() & P::mask, P::owner_all) << mask;
    EXPECT_EQ(fs::status(target.parent_path().parent_path()).permissions() & P::mask, P::owner_all) << mask;
  }
  EXPECT_EQ(fs::status(folder_).permissions() & P::mask, P::owner_all | P::group_read | P::group_exec);
}

TEST(AtomicWritePath, WithoutParentDoesNothing) {
  // Relative name without a folder: nothing may appear in the working directory.
  const fs::path name = "atomic-write-without-parent.bin";
  write_atomic(name, bytes_of("data"));
  EXPECT_FALSE(fs::exists(name));
}

}  // namespace
