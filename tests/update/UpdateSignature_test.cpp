// The check before an update runs: the detached signature over the offer and
// the bytes in a private folder, failing closed.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/update/update_fixture.h"
#include "core/SignedMessage.h"
#include "update/UpdateSignature.h"

namespace updatetest {
namespace {

// BIO_get_mem_data hands out a pointer into the BIO's own buffer, so the text is copied into pem
// before BIO_free releases it. The result is well-formed PEM, which lets the table below tell a
// key of the wrong kind from text that is no key at all.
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

// Starting from a zeroed st, a failed stat yields mode 0, which never equals the 0700 the tests
// expect.
int Mode(const std::wstring& path) {
  struct stat st {};
  ::stat(platform::ToUtf8(path).c_str(), &st);
  // The mask drops the file type bits, so a folder and a regular file can be compared with the
  // same 0700.
  return static_cast<int>(st.st_mode & 0777);
}

// The private folders the check left in the temporary folder.
int LeftFolders(const std::string& tmp) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(tmp)) {
    // rfind with start position 0 can only match at the very beginning, so this is a prefix test;
    // its bool adds 0 or 1. Files and links with the prefix count as well as folders.
    n += e.path().filename().string().rfind("zelmora-update-", 0) == 0;
  }
  return n;
}

// One case is accepted and each of the others spoils a single input: a byte added to the data,
// another key, a signature of the wrong length or content, or a PEM text that gives no usable key.
// The row index is printed on failure because the inputs are partly binary.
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

// The service's signature over one offer: the message both sides build.
std::string SignOffer(const updatesvc::SigningKey& key, const std::string& appKey, const std::string& name,
                      const std::string& version, int device, const std::string& bytes) {
  // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
  // returns a string. The file's bytes follow the prefix directly, and one signature covers both.
  std::string prefix;
  EXPECT_TRUE(update_signing::MessagePrefix(appKey, name, version, device, &prefix));
  return key.Sign(prefix + bytes);
}

TEST(SignedMessage, IsTheFixedLineThenAppKeyNameVersionAndDeviceThenTheBytes) {
  std::string prefix;
  // ASSERT stops the test here, since comparing prefix makes sense only after it was built.
  ASSERT_TRUE(update_signing::MessagePrefix("DRUMO_1_ZLM21B_KB71_1", "kb71.bin", "0103", 2, &prefix));
  // Each field ends with a newline and the device is written in decimal. Fields with a space or
  // newline are refused below, so a key such as "A\nfw.bin" cannot pass itself off as a key line
  // followed by a name line.
  EXPECT_EQ(prefix, "ZELMORA update 2\nDRUMO_1_ZLM21B_KB71_1\nkb71.bin\n0103\n2\n");
  // The pairs at the limits fix the lengths: a version may have 0 to 64 characters and an app key
  // 1 to 128, while an empty key or name is refused.
  struct Case {
    std::string key, name, version;
    bool ok;
  } cases[] = {{"K", "fw.bin", "", true},
               {"K", "fw.bin", "1 2", false},
               {"K", "fw.bin", "1\n2", false},
               {"K", "../fw.bin", "1", false},
               {"K", ".fw", "1", false},
               {"K", "", "1", false},
               {"K", "fw.bin", std::string(64, '1'), true},
               {"K", "fw.bin", std::string(65, '1'), false},
               {"", "fw.bin", "1", false},
               {"A B", "fw.bin", "1", false},
               {"A\nfw.bin", "fw.bin", "1", false},
               {std::string(128, 'K'), "fw.bin", "1", true},
               {std::string(129, 'K'), "fw.bin", "1", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(update_signing::MessagePrefix(c.key, c.name, c.version, 1, &prefix), c.ok) << c.key << " " << c.name;
  }
}

using CopyTest = UpdateTest;

TEST_F(CopyTest, AVerifiedCopyLiesInAPrivateFolderWithTheSameBytes) {
  const std::string bytes = "#!/bin/sh\nexit 0\n";
  ASSERT_TRUE(updatesvc::WriteTextFile(root.file("dl.exe"), bytes));
  VerifiedCopy copy;
  std::wstring why;
  // The wide strings in SignedOffer must spell the same offer as the narrow ones given to
  // SignOffer, because the message is built from them again for the check.
  ASSERT_TRUE(MakeVerifiedCopy(W(root.file("dl.exe")), SignOffer(service.Key(), "KB", "updater.sh", "0103", 2, bytes),
                               W(root.file("key.pem")), SignedOffer{L"KB", L"updater.sh", L"0103", 2}, &copy, &why))
      << platform::ToUtf8(why);
  // The copy takes its name from the offer, not from the source: dl.exe goes in and updater.sh
  // comes out.
  EXPECT_EQ(copy.path, copy.folder + L"/updater.sh");
  EXPECT_EQ(copy.folder.rfind(W(Tmp()), 0), 0u);
  EXPECT_EQ(Mode(copy.folder), 0700);
  // The copy has the owner's execute bit as well, since it is meant to be run.
  EXPECT_EQ(Mode(copy.path), 0700);
  // Binary mode and rdbuf compare the whole content, line ends included.
  std::ifstream in(platform::ToUtf8(copy.path), std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), bytes);
}

TEST_F(CopyTest, AnythingMissingOrWrongLeavesNothingToRun) {
  const std::string bytes = "payload";
  ASSERT_TRUE(updatesvc::WriteTextFile(root.file("dl.exe"), bytes));
  // This signature is right for offer and bytes, so in the rows that use it the refusal must come
  // from the file, the key or the changed offer.
  const std::string good = SignOffer(service.Key(), "KB", "u.bin", "0103", 2, bytes);
  const SignedOffer offer{L"KB", L"u.bin", L"0103", 2};
  struct Case {
    std::string file, sig, key;
    SignedOffer offer;
  } cases[] = {
      {root.file("dl.exe"), "", root.file("key.pem"), offer},
      {root.file("dl.exe"), SignOffer(service.Key(), "KB", "u.bin", "0103", 2, "other"), root.file("key.pem"), offer},
      {root.file("dl.exe"), service.Key().Sign(bytes), root.file("key.pem"), offer},  // the bytes alone
      {root.file("dl.exe"), good, root.file("missing.pem"), offer},
      {root.file("missing.exe"), good, root.file("key.pem"), offer},
      // A file signed for one offer verifies under no other.
      {root.file("dl.exe"), good, root.file("key.pem"), {L"MS", L"u.bin", L"0103", 2}},
      {root.file("dl.exe"), good, root.file("key.pem"), {L"KB", L"v.bin", L"0103", 2}},
      {root.file("dl.exe"), good, root.file("key.pem"), {L"KB", L"u.bin", L"0102", 2}},
      {root.file("dl.exe"), good, root.file("key.pem"), {L"KB", L"u.bin", L"0103", 1}},
      {root.file("dl.exe"), good, root.file("key.pem"), {L"KB", L"../u.bin", L"0103", 2}},
      {root.file("dl.exe"), good, root.file("key.pem"), {L"KB", L".hidden", L"0103", 2}},
      {root.file("dl.exe"), good, root.file("key.pem"), {L"", L"u.bin", L"0103", 2}},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    // Both outputs are fresh for each row; otherwise a reason left by an earlier row would satisfy
    // the check for a later one.
    VerifiedCopy copy;
    std::wstring why;
    EXPECT_FALSE(MakeVerifiedCopy(W(cases[i].file), cases[i].sig, W(cases[i].key), cases[i].offer, &copy, &why)) << i;
    EXPECT_FALSE(why.empty()) << i;
    EXPECT_TRUE(copy.path.empty()) << i;
  }
  // Counted once after the loop, this covers all twelve rows: a folder created before a row failed
  // must be gone again.
  EXPECT_EQ(LeftFolders(Tmp()), 0);
}

TEST_F(CopyTest, CopiesAreRemovedWithTheirFolderAndStaleOnesAtStart) {
  const std::string bytes = "payload";
  ASSERT_TRUE(updatesvc::WriteTextFile(root.file("dl.exe"), bytes));
  VerifiedCopy copy;
  std::wstring why;
  ASSERT_TRUE(MakeVerifiedCopy(W(root.file("dl.exe")), SignOffer(service.Key(), "KB", "u.bin", "1", 2, bytes),
                               W(root.file("key.pem")), SignedOffer{L"KB", L"u.bin", L"1", 2}, &copy, &why));
  // The call gets the path of the file, yet the folder around it has to go too, as the count
  // shows.
  RemoveVerifiedCopy(copy.path);
  EXPECT_EQ(LeftFolders(Tmp()), 0);
  // Left by an earlier run: removed. Not ours to remove: a file, a link, a name of another shape.
  std::filesystem::create_directories(Tmp() + "/zelmora-update-AbC123/sub");
  // A file inside a subfolder makes sure that removal goes down the whole tree.
  ASSERT_TRUE(updatesvc::WriteTextFile(Tmp() + "/zelmora-update-AbC123/sub/u.bin", bytes));
  // "file01" and "link01" have six characters like "AbC123", so these two are spared for not being
  // real folders, whereas "longer-name" is a real folder spared for its name alone.
  ASSERT_TRUE(updatesvc::WriteTextFile(Tmp() + "/zelmora-update-file01", bytes));
  std::filesystem::create_directories(root.file("elsewhere"));
  std::filesystem::create_directory_symlink(root.file("elsewhere"), Tmp() + "/zelmora-update-link01");
  std::filesystem::create_directories(Tmp() + "/zelmora-update-longer-name");
  RemoveStaleUpdateCopies();
  EXPECT_FALSE(std::filesystem::exists(Tmp() + "/zelmora-update-AbC123"));
  EXPECT_TRUE(std::filesystem::exists(Tmp() + "/zelmora-update-file01"));
  // is_symlink looks at the link itself, and the next line makes sure that its target was not
  // removed through it.
  EXPECT_TRUE(std::filesystem::is_symlink(Tmp() + "/zelmora-update-link01"));
  EXPECT_TRUE(std::filesystem::exists(root.file("elsewhere")));
  EXPECT_TRUE(std::filesystem::exists(Tmp() + "/zelmora-update-longer-name"));
}

// An empty result means no usable name. The query is cut off first, so "fw.bin?token=1" gives
// "fw.bin"; an encoded slash, a leading dot or a space makes the whole name unusable instead of
// being repaired.
TEST(CopyName, TakesAPlainLastPieceOfThePath) {
  struct Case {
    const wchar_t* url;
    const wchar_t* name;
  } cases[] = {{L"https://h/files/ZELMORA-1.2.deb", L"ZELMORA-1.2.deb"},
               {L"https://h/files/fw.bin?token=1", L"fw.bin"},
               {L"https://h/files/", L""},
               {L"https://h", L""},
               {L"https://h/files/a%2F..%2Fb", L""},
               {L"https://h/files/.profile", L""},
               {L"https://h/files/na me.deb", L""}};
  for (const Case& c : cases) EXPECT_EQ(FileNameOfUrl(c.url), c.name) << c.url;
}

}  // namespace
}  // namespace updatetest
