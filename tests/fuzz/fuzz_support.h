// What the fuzz targets share: a scratch folder of the process that holds
// the files a loader reads and the program's data roots, and the splitting
// of one input into the several files some loaders read together.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/writer.h"

namespace fuzz {

// Stops the run with a finding: a property every input must keep was broken.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

// The scratch folder (made on first use, removed at exit). The data, config
// and runtime roots point into it, so nothing outside it is read or written,
// and the program's writes are made on the calling thread.
inline const std::string& Scratch() {
  // Never destroyed: the exit handler that removes the folder still reads it.
  static const std::string* path = new std::string([] {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelfuzz-XXXXXX";
    std::string made = mkdtemp(tmpl.data()) ? tmpl : std::string();
    if (made.empty()) std::abort();
    for (const char* sub : {"/data", "/config", "/run"}) std::filesystem::create_directories(made + sub);
    std::filesystem::permissions(made + "/run", std::filesystem::perms::owner_all);
    setenv("XDG_DATA_HOME", (made + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (made + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (made + "/run").c_str(), 1);
    unsetenv("ZELMORA_HID_SOCKET");
    // A save lands before the call that made it returns: the checks read the
    // files right after.
    platform::testing::SetWritesInline(true);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Scratch(), ec);
    });
    return made;
  }());
  return *path;
}

inline std::string ScratchFile(const std::string& name) { return Scratch() + "/" + name; }

inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void RemoveFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

// One input holding several files: they stand one after another, each
// ended by a line of five '=' ("\n=====\n"); at most `parts` come back (the
// last takes the rest), missing ones are empty.
inline std::vector<std::string_view> Split(const std::uint8_t* data, std::size_t size, std::size_t parts) {
  constexpr std::string_view kSeparator = "\n=====\n";
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> out;
  while (out.size() + 1 < parts) {
    const std::size_t at = rest.find(kSeparator);
    if (at == std::string_view::npos) break;
    out.push_back(rest.substr(0, at));
    rest.remove_prefix(at + kSeparator.size());
  }
  out.push_back(rest);
  out.resize(parts);
  return out;
}

// The file's bytes hold something a rewrite could lose: more than blanks or
// a bare null.
inline bool HoldsData(std::string_view bytes) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = bytes.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return false;
  return bytes.substr(first, bytes.find_last_not_of(kBlanks) - first + 1) != "null";
}

}  // namespace fuzz
