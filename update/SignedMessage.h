// What the update key signs for one offered file, for the program and for
// the service that signs: a fixed first line, the file's name, the offered
// version and the device id, each on a line of its own, then the file's
// bytes:
//
//   "ZELMORA update 1\n" NAME "\n" VERSION "\n" DEVICE_ID "\n" BYTES
//
// NAME is the last piece of the file's download address (letters, digits,
// '.', '_', '-', not starting with '.', at most 128 characters), VERSION the
// "version" text of the service's answer as it came (printable ASCII, at
// most 64 characters), DEVICE_ID the answer's "device_id" in decimal. A file
// signed for one offer therefore verifies under no other name, version or
// device id. Header only: the service stand-in uses it without the program.
#pragma once

#include <string>

namespace update_signing {

inline bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name[0] == '.' || name.size() > 128) return false;
  for (char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The part before the file's bytes; false when a field cannot be signed.
inline bool MessagePrefix(const std::string& fileName, const std::string& version, int deviceId, std::string* out) {
  if (!IsPlainFileName(fileName) || version.size() > 64) return false;
  for (char c : version) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  *out = "ZELMORA update 1\n" + fileName + "\n" + version + "\n" + std::to_string(deviceId) + "\n";
  return true;
}

}  // namespace update_signing
