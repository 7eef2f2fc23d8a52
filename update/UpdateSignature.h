// The check a downloaded updater passes before it runs: an Ed25519 detached
// signature, made with the service's key, over the row's app key, the
// offer's file name, version and device id and the file's bytes
// (core/SignedMessage.h). The bytes are first copied into a new folder only this user can reach,
// checked there and run from there, so what was checked is what runs.
#pragma once

#include <string>

// The largest update file taken: a download announcing or bringing more is
// refused while it comes in.
constexpr long long kMaxUpdateFileBytes = 1024ll * 1024 * 1024;

// True only when the signature verifies over data with the PEM public key.
bool VerifyDetachedSignature(const std::string& data, const std::string& signature, const std::string& publicKeyPem);

struct VerifiedCopy {
  std::wstring path;    // the checked copy (mode 0700), ready to run
  std::wstring folder;  // its private folder (mode 0700)
};

// What the signature of one file must have been made for.
struct SignedOffer {
  std::wstring appKey;    // the "app_key" the row's query sent
  std::wstring fileName;  // the last piece of the download address; the copy gets this name
  std::wstring version;   // the answer's "version" text
  int deviceId = 0;       // the answer's "device_id"
};

// Copies the downloaded file to a new private folder under the temporary
// folder as offer.fileName, checks the copy against the signature with the
// key in keyFile. False when anything fails (nothing is left then); *why
// says what.
bool MakeVerifiedCopy(const std::wstring& downloaded, const std::string& signature, const std::wstring& keyFile,
                      const SignedOffer& offer, VerifiedCopy* out, std::wstring* why);

// Removes a checked copy with its private folder.
void RemoveVerifiedCopy(const std::wstring& path);

// Removes the private folders checked copies of earlier runs left in the
// temporary folder (only real folders of this user).
void RemoveStaleUpdateCopies();

// The last piece of the download address's path when it is a plain file
// name (see core/SignedMessage.h), else empty.
std::wstring FileNameOfUrl(const std::wstring& url);
