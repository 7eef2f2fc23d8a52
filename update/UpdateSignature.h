// The check a downloaded updater passes before it runs: an Ed25519 detached
// signature over the file's bytes, made with the service's key. The bytes
// are first copied into a new folder only this user can reach, checked there
// and run from there, so what was checked is what runs.
#pragma once

#include <string>

// True only when the signature verifies over data with the PEM public key.
bool VerifyDetachedSignature(const std::string& data, const std::string& signature, const std::string& publicKeyPem);

struct VerifiedCopy {
  std::wstring path;    // the checked copy (mode 0700), ready to run
  std::wstring folder;  // its private folder (mode 0700)
};

// Copies the downloaded file to a new private folder under the temporary
// folder as fileName (a plain name), checks the copy against the signature
// with the key in keyFile. False when anything fails (nothing is left then);
// *why says what.
bool MakeVerifiedCopy(const std::wstring& downloaded, const std::string& signature, const std::wstring& keyFile,
                      const std::wstring& fileName, VerifiedCopy* out, std::wstring* why);

// A name for the copy: the last piece of the download address's path when it
// is a plain file name (letters, digits, '.', '_', '-', not starting with
// '.'), else the fallback.
std::wstring CopyNameFor(const std::wstring& url, const std::wstring& fallback);
