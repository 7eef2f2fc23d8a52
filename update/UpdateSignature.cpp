#include "update/UpdateSignature.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/shell/folders.h"
#include "platform/text.h"

namespace {

constexpr size_t kEd25519SignatureSize = 64;
constexpr size_t kMaxKeyFile = 16 * 1024;
constexpr size_t kMaxUpdateFile = 1024ull * 1024 * 1024;

bool WriteAll(int fd, const std::string& data) {
  for (size_t off = 0; off < data.size();) {
    const ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

bool IsPlainName(const std::wstring& name) {
  if (name.empty() || name[0] == L'.' || name.size() > 128) return false;
  for (wchar_t c : name) {
    const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'.' ||
                    c == L'_' || c == L'-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool VerifyDetachedSignature(const std::string& data, const std::string& signature, const std::string& publicKeyPem) {
  if (signature.size() != kEd25519SignatureSize || publicKeyPem.empty()) return false;
  BIO* bio = BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size()));
  EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  if (!key) return false;
  bool ok = false;
  if (EVP_PKEY_is_a(key, "ED25519")) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
         EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    EVP_MD_CTX_free(ctx);
  }
  EVP_PKEY_free(key);
  return ok;
}

bool MakeVerifiedCopy(const std::wstring& downloaded, const std::string& signature, const std::wstring& keyFile,
                      const std::wstring& fileName, VerifiedCopy* out, std::wstring* why) {
  auto fail = [&](const wchar_t* reason) {
    if (why) *why = reason;
    return false;
  };
  if (!IsPlainName(fileName)) return fail(L"the file name is not a plain name");
  if (signature.empty()) return fail(L"the service has no signature for the file");
  std::string key;
  if (!platform::ReadWholeFile(platform::NativePath(keyFile), key) || key.size() > kMaxKeyFile) {
    return fail(L"the update key cannot be read");
  }
  std::string bytes;
  if (!platform::ReadWholeFile(platform::NativePath(downloaded), bytes) || bytes.size() > kMaxUpdateFile) {
    return fail(L"the downloaded file cannot be read");
  }
  std::string folder = platform::NativePath(platform::TempFolder()) + "/zelmora-update-XXXXXX";
  if (!::mkdtemp(folder.data())) return fail(L"no private folder for the update");
  const std::string copy = folder + "/" + platform::ToUtf8(fileName);
  auto discard = [&] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  };
  const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  const bool written = fd >= 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!written) {
    discard();
    return fail(L"the update cannot be copied");
  }
  // Check what lies in the private folder now: these are the bytes that run.
  std::string checked;
  if (!platform::ReadWholeFile(copy, checked) || !VerifyDetachedSignature(checked, signature, key)) {
    discard();
    return fail(L"the update's signature does not verify");
  }
  out->folder = platform::FromUtf8(folder);
  out->path = platform::FromUtf8(copy);
  return true;
}

std::wstring CopyNameFor(const std::wstring& url, const std::wstring& fallback) {
  std::wstring path = url.substr(0, url.find_first_of(L"?#"));
  const size_t slash = path.find_last_of(L'/');
  const size_t scheme = path.find(L"://");
  if (slash == std::wstring::npos || (scheme != std::wstring::npos && slash < scheme + 3)) return fallback;
  const std::wstring name = path.substr(slash + 1);
  return IsPlainName(name) ? name : fallback;
}
