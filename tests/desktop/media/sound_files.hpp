#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

// Sound files made by ffmpeg (from the program's own tone generator) when a test asks for one, kept for the
// run in one folder of the process.
namespace kavelo::desktop::media::test {

inline std::filesystem::path sound_folder() {
  static const std::filesystem::path folder = [] {
    auto made = std::filesystem::temp_directory_path() / ("kavelo-media-tests-" + std::to_string(::getpid()));
    std::filesystem::create_directories(made);
    return made;
  }();
  return folder;
}

// `extension` picks the container and codec: wav (PCM), mp3, ogg (Vorbis), m4a (AAC). Empty when ffmpeg
// failed or is missing.
inline std::vector<std::uint8_t> sound_file(const std::string& extension, double seconds, int rate = 44100,
                                            int channels = 2, double hz = 440.0) {
  const std::string name = std::to_string(seconds) + "s-" + std::to_string(rate) + "-" + std::to_string(channels) +
                           "-" + std::to_string(static_cast<int>(hz)) + "." + extension;
  const std::filesystem::path path = sound_folder() / name;
  if (!std::filesystem::exists(path)) {
    std::vector<std::string> arguments{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                                       "-i",
                                       "sine=frequency=" + std::to_string(hz) + ":sample_rate=" + std::to_string(rate) +
                                           ":duration=" + std::to_string(seconds),
                                       "-ac", std::to_string(channels)};
    if (extension == "mp3") arguments.insert(arguments.end(), {"-c:a", "libmp3lame", "-b:a", "128k"});
    if (extension == "ogg") arguments.insert(arguments.end(), {"-c:a", "libvorbis"});
    if (extension == "m4a") arguments.insert(arguments.end(), {"-c:a", "aac"});
    if (extension == "wav") arguments.insert(arguments.end(), {"-c:a", "pcm_s16le"});
    if (seconds == 0.0) arguments.insert(arguments.end(), {"-t", "0"});
    arguments.push_back(path.string());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return {};
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  }
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kavelo::desktop::media::test
