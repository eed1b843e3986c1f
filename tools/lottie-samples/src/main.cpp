// lottie-samples: writes the built-in animations into a folder.
//
//   lottie-samples --out DIR
//
// Each document goes to DIR/<its file name>; the folder is made when missing.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "lottie_samples.hpp"

int main(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != "--out") {
    std::fprintf(stderr, "usage: lottie-samples --out DIR\n");
    return 2;
  }
  const std::filesystem::path folder = argv[2];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "lottie-samples: cannot make %s: %s\n", folder.string().c_str(), error.message().c_str());
    return 1;
  }
  for (const kavelo::lottie_samples::Sample& sample : kavelo::lottie_samples::builtin_samples()) {
    const std::filesystem::path file = folder / std::string(sample.file_name);
    const std::string text = sample.text();
    std::ofstream output(file, std::ios::binary | std::ios::trunc);
    output.write(text.data(), static_cast<std::streamsize>(text.size()));
    output.close();
    if (!output) {
      std::fprintf(stderr, "lottie-samples: cannot write %s\n", file.string().c_str());
      return 1;
    }
  }
  return 0;
}
