/*
 * Picks the path of the configuration library, loads it and fills a table with its five entry
 * points, all or none, writing each failure to the debug output.
 */
#include "platform/audio/ConfLibLoader.h"

#include <dlfcn.h>

#include <cstdlib>

#include "platform/debug.h"
#include "platform/text.h"

namespace platform::audio {
namespace {

void Say(const std::string& text) { OutputDebugStringW(FromUtf8("conflib: " + text + "\n").c_str()); }

template <typename Fn>
bool Resolve(void* handle, const char* name, Fn* out) {
  *out = reinterpret_cast<Fn>(dlsym(handle, name));
  if (*out) return true;
  Say(std::string("entry point ") + name + " missing");
  return false;
}

}  // namespace

std::string ConfLibPath(const std::string& program_folder) {
  const char* named = std::getenv(kConfLibPathVariable);
  if (named && *named) {
    // A relative path would depend on the working directory, so it is refused and the program
    // folder is used.
    if (named[0] == '/') return named;
    Say(std::string(kConfLibPathVariable) + " is not an absolute path; ignored");
  }
  return program_folder + "/" + kConfLibFolderFile;
}

bool LoadConfLib(const std::string& path, ConfLibApi* api) {
  *api = ConfLibApi{};
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    Say("cannot load " + path + ": " + (why ? why : "unknown error"));
    return false;
  }
  ConfLibApi found;
  bool all = Resolve(handle, "ConfLibInit", &found.ConfLibInit);
  // Resolve stands left of && so that it runs even after a failure and each missing name is
  // reported.
  all = Resolve(handle, "CreateDeviceList", &found.CreateDeviceList) && all;
  all = Resolve(handle, "GetDeviceCount", &found.GetDeviceCount) && all;
  all = Resolve(handle, "GetDeviceById", &found.GetDeviceById) && all;
  all = Resolve(handle, "PropertyControl", &found.PropertyControl) && all;
  if (!all) {
    dlclose(handle);
    return false;
  }
  *api = found;
  // The handle stays open, since the pointers in api lead into the library.
  return true;
}

}  // namespace platform::audio
