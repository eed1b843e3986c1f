#pragma once

#include <expected>
#include <string>

namespace quillmere::utils {

// A shared library opened while the program runs, for libraries most sessions never call: every library
// the program is linked to is mapped and relocated before its first line runs, with the libraries each of
// them needs in turn. Opened once, it stays loaded until the process ends, since a thread or callback it
// started may outlive whatever asked for it.
class SharedLibrary {
 public:
  // Opens `file`, a name the loader looks for in its folders (such as "libavutil.so.57") or a path. Its
  // names are kept to itself, not offered to libraries opened after it. The error is the loader's.
  static std::expected<SharedLibrary, std::string> open(const std::string& file);

  // Opens `file` and fills a table of its functions through `bind_all(library, table)`, which binds them
  // and gives the first failure: the table, or the loader's error or the first function that was missing.
  template <typename Table, typename BindAll>
  static std::expected<Table, std::string> open_table(const std::string& file, BindAll bind_all) {
    auto library = open(file);
    if (!library) return std::unexpected(std::move(library.error()));
    Table table;
    if (auto bound = bind_all(*library, table); !bound) return std::unexpected(std::move(bound.error()));
    return table;
  }

  // Points `into` at the library's function `name`; the error names the function and the library.
  template <typename Function>
  std::expected<void, std::string> bind(const char* name, Function*& into) const {
    auto address = find(name);
    if (!address) return std::unexpected(std::move(address.error()));
    into = reinterpret_cast<Function*>(*address);
    return {};
  }

  const std::string& file() const { return file_; }

 private:
  SharedLibrary(void* handle, std::string file) : handle_(handle), file_(std::move(file)) {}
  std::expected<void*, std::string> find(const char* name) const;

  void* handle_;
  std::string file_;
};

}  // namespace quillmere::utils
