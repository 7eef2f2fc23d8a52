#include "update/UpdateSignature.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/shell/folders.h"
#include "platform/text.h"
#include "core/SignedMessage.h"

namespace {

constexpr size_t kEd25519SignatureSize = 64;
constexpr size_t kMaxKeyFile = 16 * 1024;
constexpr const char* kCopyPrefix = "zelmora-update-";

bool WriteAll(int fd, const std::string& data) {
  for (size_t off = 0; off < data.size();) {
    const ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

// Reads a regular file of at most limit bytes, appending to *out.
bool ReadBounded(const std::string& path, long long limit, std::string* out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= limit;
  if (ok) {
    const size_t start = out->size();
    out->resize(start + static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (ok && got < static_cast<size_t>(st.st_size)) {
      const ssize_t n = ::read(fd, out->data() + start + got, static_cast<size_t>(st.st_size) - got);
      if (n <= 0) ok = false;
      else got += static_cast<size_t>(n);
    }
    char extra;
    ok = ok && ::read(fd, &extra, 1) == 0;  // nothing beyond what fstat said
  }
  ::close(fd);
  return ok;
}

void RemoveFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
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
                      const SignedOffer& offer, VerifiedCopy* out, std::wstring* why) {
  auto fail = [&](const wchar_t* reason) {
    if (why) *why = reason;
    return false;
  };
  const std::string fileName = platform::ToUtf8(offer.fileName);
  std::string message;
  if (!update_signing::MessagePrefix(platform::ToUtf8(offer.appKey), fileName, platform::ToUtf8(offer.version),
                                     offer.deviceId, &message)) {
    return fail(L"the offer's app key, file name or version cannot be signed");
  }
  if (signature.empty()) return fail(L"the service has no signature for the file");
  std::string key;
  if (!platform::ReadWholeFile(platform::NativePath(keyFile), key) || key.size() > kMaxKeyFile) {
    return fail(L"the update key cannot be read");
  }
  std::string bytes;
  if (!ReadBounded(platform::NativePath(downloaded), kMaxUpdateFileBytes, &bytes)) {
    return fail(L"the downloaded file cannot be read");
  }
  std::string folder = platform::NativePath(platform::TempFolder()) + "/" + kCopyPrefix + "XXXXXX";
  if (!::mkdtemp(folder.data())) return fail(L"no private folder for the update");
  const std::string copy = folder + "/" + fileName;
  const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  const bool written = fd >= 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  bytes.clear();
  bytes.shrink_to_fit();
  if (!written) {
    RemoveFolder(folder);
    return fail(L"the update cannot be copied");
  }
  // Check what lies in the private folder now: these are the bytes that run.
  if (!ReadBounded(copy, kMaxUpdateFileBytes, &message) || !VerifyDetachedSignature(message, signature, key)) {
    RemoveFolder(folder);
    return fail(L"the update's signature does not verify");
  }
  out->folder = platform::FromUtf8(folder);
  out->path = platform::FromUtf8(copy);
  return true;
}

void RemoveVerifiedCopy(const std::wstring& path) {
  if (path.empty()) return;
  const std::filesystem::path folder = std::filesystem::path(platform::NativePath(path)).parent_path();
  if (folder.filename().string().rfind(kCopyPrefix, 0) != 0) return;
  RemoveFolder(folder.string());
}

void RemoveStaleUpdateCopies() {
  const std::string tmp = platform::NativePath(platform::TempFolder());
  std::error_code ec;
  for (std::filesystem::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // mkdtemp's names: the prefix and six characters.
    if (name.rfind(kCopyPrefix, 0) != 0 || name.size() != std::strlen(kCopyPrefix) + 6) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
    RemoveFolder(it->path().string());
  }
}

std::wstring FileNameOfUrl(const std::wstring& url) {
  const std::wstring path = url.substr(0, url.find_first_of(L"?#"));
  const size_t slash = path.find_last_of(L'/');
  const size_t scheme = path.find(L"://");
  if (slash == std::wstring::npos || (scheme != std::wstring::npos && slash < scheme + 3)) return {};
  const std::wstring name = path.substr(slash + 1);
  return update_signing::IsPlainFileName(platform::ToUtf8(name)) ? name : std::wstring();
}
