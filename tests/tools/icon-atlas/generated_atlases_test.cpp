// The atlases the build generated into the asset base, and the generator run end to end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <nlohmann/json.hpp>

#include "icon_sources.hpp"
#include "quillmere/plugins/svg/model/icon_atlas.hpp"

namespace kavelo::icon_atlas {
namespace {

namespace svg = quillmere::plugins::svg;
const std::filesystem::path asset_dir = KAVELO_ICON_ASSET_DIR;

std::vector<std::uint8_t> bytes_of(const std::filesystem::path& file) {
  std::ifstream input(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

svg::IconAtlas atlas_at(const std::filesystem::path& file) {
  auto atlas = svg::parse_icon_atlas(bytes_of(file));
  EXPECT_TRUE(atlas.has_value()) << file << ": " << (atlas ? std::string() : atlas.error());
  return atlas ? std::move(*atlas) : svg::IconAtlas{};
}

std::vector<std::string> manifest_at(const std::filesystem::path& file) {
  const auto text = read_text_file(file);
  EXPECT_TRUE(text.has_value());
  return nlohmann::json::parse(text.value_or("[]")).get<std::vector<std::string>>();
}

TEST(GeneratedAtlases, IconSetMatchesItsManifestAndAnswersTheNamesOthersAskFor) {
  const auto atlas = atlas_at(asset_dir / "svg" / "icons.atlas");
  const auto names = manifest_at(asset_dir / "svg" / "manifest.json");
  EXPECT_GT(names.size(), 500u);
  EXPECT_EQ(atlas.glyph_names, names);
  for (const char* name : {"mood-smile", "face-smile", "star", "edit-copy"}) {
    const auto glyph = atlas.glyph_index(name);
    ASSERT_TRUE(glyph.has_value()) << name;
    EXPECT_FALSE(atlas.glyph_paths(*glyph).empty()) << name;
    EXPECT_TRUE(std::filesystem::exists(asset_dir / "svg" / (std::string(name) + ".svg"))) << name;
  }
  EXPECT_EQ(atlas.glyph_paths(*atlas.glyph_index("mood-smile")).data(),
            atlas.glyph_paths(*atlas.glyph_index("face-smile")).data());
}

TEST(GeneratedAtlases, ReactionEmojiAreTheProjectsDrawings) {
  const auto atlas = atlas_at(asset_dir / "emoji" / "smiles" / "emoji.atlas");
  const auto names = manifest_at(asset_dir / "emoji" / "smiles" / "manifest.json");
  EXPECT_EQ(atlas.glyph_names, names);
  const std::vector<std::string> reactions{"Thumbs up", "Thumbs down", "Heart", "Broken heart", "Fire", "Party popper",
                                           "Rocket"};
  EXPECT_EQ(names, reactions);
  for (const auto& name : reactions) {
    ASSERT_TRUE(atlas.glyph_index(name).has_value()) << name;
    EXPECT_FALSE(atlas.glyph_paths(*atlas.glyph_index(name)).empty()) << name;
    EXPECT_TRUE(std::filesystem::exists(asset_dir / "emoji" / "smiles" / (name + ".svg"))) << name;
  }
}

TEST(GeneratedAtlases, SystemEmojiAreNamedByTheirCodePoints) {
  const auto atlas = atlas_at(asset_dir / "emoji" / "system_emoji.atlas");
  const auto data = read_text_file(KAVELO_EMOJI_DATA);
  ASSERT_TRUE(data.has_value());
  const auto presented = emoji_presentation_code_points(*data);
  const std::set<char32_t> known(presented.begin(), presented.end());
  EXPECT_GT(atlas.glyph_names.size(), 900u);
  ASSERT_TRUE(atlas.glyph_index("1f600").has_value());
  for (const std::string& name : atlas.glyph_names) {
    char* end = nullptr;
    const unsigned long code_point = std::strtoul(name.c_str(), &end, 16);
    EXPECT_TRUE(!name.empty() && *end == 0 && known.contains(static_cast<char32_t>(code_point))) << name;
  }
  for (const svg::AtlasPath& path : atlas.paths) EXPECT_EQ(path.fill_color, 0xFF443D3Au);
}

int run(const std::string& command) { return std::system(command.c_str()); }

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Two full runs into fresh folders: the same bytes, and fast enough for every cold build.
TEST(GeneratedAtlases, GenerationIsRepeatableAndFast) {
  const std::filesystem::path exe = KAVELO_ICON_ATLAS_EXE;
  const auto root = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) / "icon_atlas_runs";
  std::filesystem::remove_all(root);
  std::vector<std::filesystem::path> outs{root / "a", root / "b"};
  double slowest = 0;
  for (const auto& out : outs) {
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(run(quoted(exe) + " icons --source " + quoted(KAVELO_ADWAITA_DIR) + " --aliases " +
                  quoted(KAVELO_ICON_ALIASES) + " --out " + quoted(out / "svg") + " 2>/dev/null"),
              0);
    ASSERT_EQ(run(quoted(exe) + " drawings --source " + quoted(KAVELO_REACTION_DIR) + " --list " +
                  quoted(std::filesystem::path(KAVELO_REACTION_DIR) / "reactions.txt") + " --out " +
                  quoted(out / "emoji" / "smiles")),
              0);
    ASSERT_EQ(run(quoted(exe) + " font --font " + quoted(KAVELO_SYMBOLA_FONT) + " --emoji-data " +
                  quoted(KAVELO_EMOJI_DATA) + " --out " + quoted(out / "emoji" / "system_emoji.atlas")),
              0);
    slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  EXPECT_LT(slowest, 20.0);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(outs[0])) {
    if (!entry.is_regular_file()) continue;
    const auto relative = std::filesystem::relative(entry.path(), outs[0]);
    EXPECT_EQ(bytes_of(entry.path()), bytes_of(outs[1] / relative)) << relative;
    ++files;
  }
  EXPECT_GT(files, 500u);
  std::filesystem::remove_all(root);
}

TEST(GeneratedAtlases, MissingAliasTargetFailsTheRun) {
  const auto root = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) / "icon_atlas_bad_alias";
  std::filesystem::create_directories(root);
  std::ofstream(root / "aliases.txt") << "ghost no-such-icon\n";
  EXPECT_NE(run(quoted(KAVELO_ICON_ATLAS_EXE) + " icons --source " + quoted(KAVELO_ADWAITA_DIR) + " --aliases " +
                quoted(root / "aliases.txt") + " --out " + quoted(root / "out") + " 2>/dev/null"),
            0);
  EXPECT_FALSE(std::filesystem::exists(root / "out" / "icons.atlas"));
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace kavelo::icon_atlas
