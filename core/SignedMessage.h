// What the update key signs for one offered file, for the program and for
// the service that signs: a fixed first line, the app key of the row the
// offer answers, the file's name, the offered version and the device id,
// each on a line of its own, then the file's bytes:
//
//   "ZELMORA update 2\n" APP_KEY "\n" NAME "\n" VERSION "\n" DEVICE_ID "\n" BYTES
//
// APP_KEY is the "app_key" the query sent (printable ASCII without blanks,
// at most 128 characters), NAME the last piece of the file's download
// address (letters, digits, '.', '_', '-', not starting with '.', at most 128
// characters), VERSION the "version" text of the service's answer as it came
// (printable ASCII without blanks, at most 64 characters), DEVICE_ID the
// answer's "device_id" in decimal. A file signed for one offer therefore
// verifies under no other row, name, version or device id: a keyboard's
// firmware never runs for a mouse. Header only, in core/ so that the service
// stand-in shares it.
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

// Printable ASCII without blanks: one line, as sent.
inline bool IsPlainField(const std::string& text, size_t maxChars) {
  if (text.size() > maxChars) return false;
  for (char c : text) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

// The part before the file's bytes; false when a field cannot be signed.
inline bool MessagePrefix(const std::string& appKey, const std::string& fileName, const std::string& version,
                          int deviceId, std::string* out) {
  if (appKey.empty() || !IsPlainField(appKey, 128) || !IsPlainFileName(fileName) || !IsPlainField(version, 64)) {
    return false;
  }
  *out = "ZELMORA update 2\n" + appKey + "\n" + fileName + "\n" + version + "\n" + std::to_string(deviceId) + "\n";
  return true;
}

}  // namespace update_signing
