// The check before an update runs: the detached signature over the bytes in
// a private folder, failing closed.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/update/update_fixture.h"
#include "update/UpdateSignature.h"

namespace updatetest {
namespace {

std::string EcPublicKeyPem() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(n));
  BIO_free(bio);
  EVP_PKEY_free(key);
  return pem;
}

int Mode(const std::wstring& path) {
  struct stat st {};
  ::stat(platform::ToUtf8(path).c_str(), &st);
  return static_cast<int>(st.st_mode & 0777);
}

// The private folders the check left in the temporary folder.
int LeftFolders(const std::string& tmp) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(tmp)) {
    n += e.path().filename().string().rfind("zelmora-update-", 0) == 0;
  }
  return n;
}

TEST(Signature, VerifiesOnlyTheSignedBytesWithTheRightKey) {
  updatesvc::SigningKey key, other;
  const std::string data = "#!/bin/sh\necho flash\n";
  const std::string sig = key.Sign(data);
  struct Case {
    std::string data, sig, pem;
    bool ok;
  } cases[] = {
      {data, sig, key.PublicKeyPem(), true},
      {data + " ", sig, key.PublicKeyPem(), false},
      {data, sig, other.PublicKeyPem(), false},
      {data, sig.substr(0, 63), key.PublicKeyPem(), false},
      {data, sig + "x", key.PublicKeyPem(), false},
      {data, std::string(64, '\0'), key.PublicKeyPem(), false},
      {data, sig, "not a key", false},
      {data, sig, "", false},
      {data, sig, EcPublicKeyPem(), false},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    EXPECT_EQ(VerifyDetachedSignature(cases[i].data, cases[i].sig, cases[i].pem), cases[i].ok) << i;
  }
}

using CopyTest = UpdateTest;

TEST_F(CopyTest, AVerifiedCopyLiesInAPrivateFolderWithTheSameBytes) {
  const std::string bytes = "#!/bin/sh\nexit 0\n";
  ASSERT_TRUE(updatesvc::WriteTextFile(root.file("dl.exe"), bytes));
  VerifiedCopy copy;
  std::wstring why;
  ASSERT_TRUE(MakeVerifiedCopy(W(root.file("dl.exe")), service.Key().Sign(bytes), W(root.file("key.pem")),
                               L"updater.sh", &copy, &why))
      << platform::ToUtf8(why);
  EXPECT_EQ(copy.path, copy.folder + L"/updater.sh");
  EXPECT_EQ(copy.folder.rfind(W(Tmp()), 0), 0u);
  EXPECT_EQ(Mode(copy.folder), 0700);
  EXPECT_EQ(Mode(copy.path), 0700);
  std::ifstream in(platform::ToUtf8(copy.path), std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), bytes);
}

TEST_F(CopyTest, AnythingMissingOrWrongLeavesNothingToRun) {
  const std::string bytes = "payload";
  ASSERT_TRUE(updatesvc::WriteTextFile(root.file("dl.exe"), bytes));
  const std::string good = service.Key().Sign(bytes);
  struct Case {
    std::string file, sig, key;
    const wchar_t* name;
  } cases[] = {
      {root.file("dl.exe"), "", root.file("key.pem"), L"u.bin"},
      {root.file("dl.exe"), service.Key().Sign("other"), root.file("key.pem"), L"u.bin"},
      {root.file("dl.exe"), good, root.file("missing.pem"), L"u.bin"},
      {root.file("missing.exe"), good, root.file("key.pem"), L"u.bin"},
      {root.file("dl.exe"), good, root.file("key.pem"), L"../u.bin"},
      {root.file("dl.exe"), good, root.file("key.pem"), L".hidden"},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    VerifiedCopy copy;
    std::wstring why;
    EXPECT_FALSE(MakeVerifiedCopy(W(cases[i].file), cases[i].sig, W(cases[i].key), cases[i].name, &copy, &why)) << i;
    EXPECT_FALSE(why.empty()) << i;
    EXPECT_TRUE(copy.path.empty()) << i;
  }
  EXPECT_EQ(LeftFolders(Tmp()), 0);
}

TEST(CopyName, TakesAPlainLastPieceOfThePath) {
  struct Case {
    const wchar_t* url;
    const wchar_t* name;
  } cases[] = {{L"https://h/files/ZELMORA-1.2.deb", L"ZELMORA-1.2.deb"},
               {L"https://h/files/fw.bin?token=1", L"fw.bin"},
               {L"https://h/files/", L"AP.exe"},
               {L"https://h", L"AP.exe"},
               {L"https://h/files/a%2F..%2Fb", L"AP.exe"},
               {L"https://h/files/.profile", L"AP.exe"},
               {L"https://h/files/na me.deb", L"AP.exe"}};
  for (const Case& c : cases) EXPECT_EQ(CopyNameFor(c.url, L"AP.exe"), c.name) << c.url;
}

}  // namespace
}  // namespace updatetest
