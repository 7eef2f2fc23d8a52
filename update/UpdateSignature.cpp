/*
 * Copies a downloaded update into a private folder and accepts it only if the signature fits that
 * copy. MakeVerifiedCopy builds the message prefix from the offer, writes the copy, reads it back
 * behind the prefix and passes the result to VerifyDetachedSignature, which calls libcrypto
 * through the table OpenCrypto fills. The folder name's prefix ties creation to clean-up:
 * RemoveVerifiedCopy and RemoveStaleUpdateCopies delete only folders that carry it.
 */
#include "update/UpdateSignature.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/shell/folders.h"
#include "platform/text.h"
#include "core/SignedMessage.h"

namespace {

constexpr size_t kEd25519SignatureSize = 64;
constexpr size_t kMaxKeyFile = 16 * 1024;
constexpr const char* kCopyPrefix = "zelmora-update-";

// libcrypto is opened when a signature is first checked, not linked: its
// twenty thousand relocations cost every start a few milliseconds before the
// first window. These are the calls the check makes.
struct Crypto {
  decltype(&BIO_new_mem_buf) bio_new_mem_buf = nullptr;
  decltype(&BIO_free) bio_free = nullptr;
  decltype(&PEM_read_bio_PUBKEY) pem_read_bio_pubkey = nullptr;
  decltype(&EVP_PKEY_is_a) pkey_is_a = nullptr;
  decltype(&EVP_PKEY_free) pkey_free = nullptr;
  decltype(&EVP_MD_CTX_new) md_ctx_new = nullptr;
  decltype(&EVP_MD_CTX_free) md_ctx_free = nullptr;
  decltype(&EVP_DigestVerifyInit) digest_verify_init = nullptr;
  decltype(&EVP_DigestVerify) digest_verify = nullptr;
};

// F is deduced from the field, whose type comes from the OpenSSL header, so the cast always
// matches the declared call.
template <class F>
bool Bind(void* library, const char* name, F* out) {
  *out = reinterpret_cast<F>(dlsym(library, name));
  return *out != nullptr;
}

// Null when the library or one of its calls is missing (said once): then no
// signature is good.
const Crypto* OpenCrypto() {
  static Crypto api;
  static const Crypto* loaded = nullptr;
  static std::once_flag once;
  // Runs once per process, so a failed load is not tried again. The library is never closed,
  // because the pointers in api must stay valid.
  std::call_once(once, [] {
    void* library = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      std::fprintf(stderr, "zelmora: cannot load libcrypto: %s\n", dlerror());
      return;
    }
    Crypto c;
    // The chain stops at the first missing call, so dlerror below names that one.
    const bool all = Bind(library, "BIO_new_mem_buf", &c.bio_new_mem_buf) && Bind(library, "BIO_free", &c.bio_free) &&
                     Bind(library, "PEM_read_bio_PUBKEY", &c.pem_read_bio_pubkey) &&
                     Bind(library, "EVP_PKEY_is_a", &c.pkey_is_a) && Bind(library, "EVP_PKEY_free", &c.pkey_free) &&
                     Bind(library, "EVP_MD_CTX_new", &c.md_ctx_new) &&
                     Bind(library, "EVP_MD_CTX_free", &c.md_ctx_free) &&
                     Bind(library, "EVP_DigestVerifyInit", &c.digest_verify_init) &&
                     Bind(library, "EVP_DigestVerify", &c.digest_verify);
    if (!all) {
      std::fprintf(stderr, "zelmora: the libcrypto found lacks %s\n", dlerror());
      return;
    }
    api = c;
    loaded = &api;
  });
  return loaded;
}

bool WriteAll(int fd, const std::string& data) {
  // A write may take only part of the data, so each round goes on from where the last one ended.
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
  // Asks the open descriptor, not the path, so type and size belong to the very file that is read.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= limit;
  if (ok) {
    const size_t start = out->size();
    // What *out already holds stays in front: with a 40-byte prefix and a 1000-byte file it grows
    // to 1040 and reading starts at offset 40. After a failure its content is unusable.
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
  const Crypto* c = OpenCrypto();
  if (!c) return false;
  BIO* bio = c->bio_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size()));
  EVP_PKEY* key = bio ? c->pem_read_bio_pubkey(bio, nullptr, nullptr, nullptr) : nullptr;
  // BIO_free accepts null, so a failed allocation needs no branch of its own.
  c->bio_free(bio);
  if (!key) return false;
  bool ok = false;
  if (c->pkey_is_a(key, "ED25519")) {
    EVP_MD_CTX* ctx = c->md_ctx_new();
    // No digest is named because Ed25519 does its own hashing; it also needs the whole message in
    // one call, hence the single buffer.
    ok = ctx && c->digest_verify_init(ctx, nullptr, nullptr, nullptr, key) == 1 &&
         c->digest_verify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    c->md_ctx_free(ctx);
  }
  c->pkey_free(key);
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
  // Comes before any file is touched, so an offer that cannot be expressed as a message leaves
  // nothing to clean up.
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
  // mkdtemp replaces the six X's in place, so folder holds the real name from here on.
  if (!::mkdtemp(folder.data())) return fail(L"no private folder for the update");
  const std::string copy = folder + "/" + fileName;
  const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  const bool written = fd >= 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // Must be closed before the copy is run: Linux refuses to execute a file that is open for
  // writing.
  if (fd >= 0) ::close(fd);
  bytes.clear();
  // clear alone keeps the memory; this gives back up to 1 GiB before the copy is read into
  // message.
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
  // The whole parent folder goes, so its name must begin with the prefix; a path anywhere else is
  // left alone.
  if (folder.filename().string().rfind(kCopyPrefix, 0) != 0) return;
  RemoveFolder(folder.string());
}

// Nothing here tells a copy in use from an abandoned one, so call it before this run makes its
// own.
void RemoveStaleUpdateCopies() {
  const std::string tmp = platform::NativePath(platform::TempFolder());
  std::error_code ec;
  for (std::filesystem::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // mkdtemp's names: the prefix and six characters.
    if (name.rfind(kCopyPrefix, 0) != 0 || name.size() != std::strlen(kCopyPrefix) + 6) continue;
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link to a folder is skipped.
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
    RemoveFolder(it->path().string());
  }
}

std::wstring FileNameOfUrl(const std::wstring& url) {
  const std::wstring path = url.substr(0, url.find_first_of(L"?#"));
  const size_t slash = path.find_last_of(L'/');
  const size_t scheme = path.find(L"://");
  // Keeps a host from passing as a file name: in an "https" address without a path the last slash
  // is at 7, below 5 + 3, so the result is empty.
  if (slash == std::wstring::npos || (scheme != std::wstring::npos && slash < scheme + 3)) return {};
  const std::wstring name = path.substr(slash + 1);
  return update_signing::IsPlainFileName(platform::ToUtf8(name)) ? name : std::wstring();
}
