// Where the program's resources (skin, DefaultData, Font, SDK) are found from
// the executable's folder. A build lays them beside the binary; an install
// puts the binary in <prefix>/bin and the resources in <prefix>/share/zelmora
// (packaging/CMakeLists.txt). Header only: the headset's configuration
// library, loaded into the program, needs the same answer without linking
// the platform library.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace platform {

// The install's resource folder, relative to the folder of the binary.
inline constexpr char kInstalledResourcesFromBin[] = "../share/zelmora";

inline bool HoldsResources(const std::string& folder) {
  struct stat st {};
  return stat((folder + "/skin").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The resources beside the executable when they are there, else those of the
// install layout when they are there, else the executable's folder (where a
// missing skin then shows as an empty window).
inline std::string ResourceFolderFor(const std::string& exe_folder) {
  if (HoldsResources(exe_folder)) return exe_folder;
  const std::string installed =
      (std::filesystem::path(exe_folder) / kInstalledResourcesFromBin).lexically_normal().string();
  if (HoldsResources(installed)) return installed;
  return exe_folder;
}

}  // namespace platform
