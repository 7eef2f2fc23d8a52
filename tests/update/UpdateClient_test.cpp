// The update service client against the stand-in: the app key, the query as
// it goes on the wire, the answer's reading, downloads and the installed
// version.
#include <sys/stat.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/sync/sync.h"

#include "tests/update/update_fixture.h"
#include "core/SignedMessage.h"
#include "update/UpdateClient.h"

namespace updatetest {
namespace {

using updatesvc::Fault;

// Fills both typeWord and listName from type and fixes the brand at DRUMO, so a case varies only
// in the values that the key or its refusal depends on.
UpdateTableEntry Entry(int category, int variant, int version, const wchar_t* model, const wchar_t* type) {
  UpdateTableEntry e;
  e.category = category;
  e.variant = variant;
  e.version = version;
  e.brand = L"DRUMO";
  e.modelCode = model;
  e.typeWord = type;
  e.listName = type;
  return e;
}

// The key is brand, category, model, type and variant joined by underscores. The model goes in as
// it is, so ZLM14B_1 adds an underscore of its own, and a variant of -1 keeps its sign. The
// version is not part of the key, but it decides whether there is one: the last case differs from
// the first only in version 0 and gives the text NULL.
TEST(AppKey, ComposesTheFivePiecesOrNull) {
  CUpdateClient client;
  struct Case {
    UpdateTableEntry entry;
    const wchar_t* key;
  } cases[] = {
      {Entry(1, 1, 0x0102, L"ZLM21B", L"KB71"), L"DRUMO_1_ZLM21B_KB71_1"},
      {Entry(1, -1, 0x0102, L"ZLM22B", L"MS"), L"DRUMO_1_ZLM22B_MS_-1"},
      {Entry(2, 1, 7, L"ZLM14B_1", L"PD62"), L"DRUMO_2_ZLM14B_1_PD62_1"},
      {Entry(1, 1, 0, L"ZLM21B", L"KB71"), L"NULL"},
  };
  for (const Case& c : cases) EXPECT_EQ(client.BuildAppKey(c.entry).str(), c.key);
}

// Leading blanks and a 0x prefix in base 16 are accepted, and reading stops at the first character
// that is no digit, so V0103 gives 0. A value too large is held at the maximum: 99999999999 cut to
// 32 bits would be 1215752191, not 0xFFFFFFFF. A minus sign wraps, so -1 also ends up as the
// largest value.
TEST(OfferedVersion, ReadsDigitsOfItsBaseUpToTheFirstOther) {
  struct Case {
    const wchar_t* text;
    int base;
    unsigned value;
  } cases[] = {{L"0103", 16, 0x103},
               {L"0x1F", 16, 0x1F},
               {L"V0103", 16, 0},
               {L"2505", 10, 2505},
               {L" 12abc", 10, 12},
               {L"", 10, 0},
               {L"-1", 10, 0xFFFFFFFFu},
               {L"99999999999", 10, 0xFFFFFFFFu},
               {L"fffffffff", 16, 0xFFFFFFFFu}};
  for (const Case& c : cases) EXPECT_EQ(ParseOfferedVersion(c.text, c.base), c.value) << c.text;
}

using QueryTest = UpdateTest;

// Category 1 sends the version in hexadecimal without leading zeros, 0x0102 as 102, and category 0
// sends it in decimal, 2504 as 2504.
TEST_F(QueryTest, SendsTheFormWithItsZeroByteAndTheVersionInItsBase) {
  CUpdateClient client;
  client.QueryUpdate(L"DRUMO_1_ZLM21B_KB71_1", 0x0102, 1);
  client.QueryUpdate(L"DRUMO_0_ALL_AP_1", 2504, 0);
  const std::vector<updatesvc::Request> seen = service.Requests();
  ASSERT_EQ(seen.size(), 2u);
  // The explicit length keeps the zero byte in the expected text: 41 characters and the zero make
  // 42. Built from the literal alone, the string would end before it and the comparison would
  // fail.
  const std::string firmware("app_key=DRUMO_1_ZLM21B_KB71_1&version=102\0", 42);
  const std::string application("app_key=DRUMO_0_ALL_AP_1&version=2504\0", 38);
  EXPECT_EQ(seen[0].body, firmware);
  EXPECT_EQ(seen[1].body, application);
  for (const auto& r : seen) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/api/updates");
    // The announced length counts the closing zero byte too, because it is compared with the size
    // of the whole body.
    EXPECT_NE(r.head.find("\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\n"), std::string::npos);
    EXPECT_NE(r.head.find("\r\nAccept:application/prs.Drumo.v1+json\r\n"), std::string::npos);
  }
}

// Status 1 means the offer is higher than the installed version, 7 that it is not. Category 1
// compares in base 16 and shows V plus the version field, even when version_name is there;
// category 0 compares in base 10 and shows version_name. An offer of V0103 in category 1 therefore
// reads as 0, gives 7 and is shown as VV0103.
TEST_F(QueryTest, ComparesTheOfferWithTheInstalledVersion) {
  struct Case {
    const char* answer;
    int version, category;
    int status;
    const wchar_t* local;
    const wchar_t* offered;
  } cases[] = {
      {R"({"name":"KB71","version":"0103","version_name":"V1.03","path":"http://x/f","device_id":2})", 0x0102, 1, 1,
       L"V0102", L"V0103"},
      {R"({"name":"KB71","version":"0102"})", 0x0102, 1, 7, L"V0102", L"V0102"},
      {R"({"name":"KB71","version":"V0103"})", 0x0102, 1, 7, L"V0102", L"VV0103"},
      {R"({"name":"AP","version":"2505","version_name":"V2.5.0.5","device_id":1})", 2504, 0, 1, L"V2504", L"V2.5.0.5"},
      {R"({"name":"AP","version":"2504","version_name":"V2.5.0.4"})", 2504, 0, 7, L"V2504", L"V2.5.0.4"},
      // The installed version as About and the table give it.
      {R"({"name":"AP","version":"104","version_name":"V0104"})", 103, 0, 1, L"V0103", L"V0104"},
  };
  CUpdateClient client;
  for (const Case& c : cases) {
    service.SetQueryAnswer(c.answer);
    // Starts false, so the check below passes only if the query itself sets it.
    bool answered = false;
    const UpdateInfo info = client.QueryUpdate(L"K", c.version, c.category, nullptr, &answered);
    EXPECT_TRUE(answered) << c.answer;
    EXPECT_EQ(info.status, c.status) << c.answer;
    EXPECT_EQ(info.localVersion.str(), c.local) << c.answer;
    EXPECT_EQ(info.serverVersion.str(), c.offered) << c.answer;
  }
  service.SetQueryAnswer(
      R"({"name":"KB71","version":"0103","version_name":"V1.03","path":"http://x/f","device_id":2})");
  const UpdateInfo info = client.QueryUpdate(L"K", 0x0102, 1);
  EXPECT_EQ(info.name.str(), L"KB71");
  EXPECT_EQ(info.path.str(), L"http://x/f");
  EXPECT_EQ(info.versionName.str(), L"V1.03");
  EXPECT_EQ(info.device_id, 2);
}

// Two kinds of bad answer are kept apart. Text that is no JSON object leaves the query unanswered
// with status 0. An object with fields of the wrong type still counts as answered, and each such
// field falls back: the string "7" and true give device 0, an array gives an empty name, while the
// number 12 is taken as the text 12.
TEST_F(QueryTest, AnswersThatAreNotObjectsOrHaveWrongTypesReadAsNothing) {
  struct Case {
    std::string answer;
    bool answered;
    const wchar_t* name;
    int device;
  } cases[] = {
      {"[1,2]", false, L"", 0},
      {"42", false, L"", 0},
      {"{\"name\":", false, L"", 0},
      {std::string(5000, '[') + std::string(5000, ']'), false, L"", 0},
      {R"({"name":["x"],"device_id":"7","version":{}})", true, L"", 0},
      {R"({"name":12,"device_id":true})", true, L"12", 0},
  };
  CUpdateClient client;
  for (const Case& c : cases) {
    service.SetQueryAnswer(c.answer);
    // Starts as the opposite of what is expected, so a query that leaves the flag untouched fails
    // in either kind of case.
    bool answered = !c.answered;
    const UpdateInfo info = client.QueryUpdate(L"K", 5, 1, nullptr, &answered);
    EXPECT_EQ(answered, c.answered) << c.answer.substr(0, 40);
    EXPECT_EQ(info.name.str(), c.name) << c.answer.substr(0, 40);
    EXPECT_EQ(info.device_id, c.device) << c.answer.substr(0, 40);
    if (!c.answered) {
      EXPECT_EQ(info.status, 0);
    }
  }
}

// The 200000 blanks after the offer are valid JSON whitespace, so only the length of the answer
// can make this query fail.
TEST_F(QueryTest, AnAnswerThatDidNotComeWholeIsAFailedQuery) {
  const std::string offer = R"({"name":"KB71","version":"0103","path":"http://x/f","device_id":2})";
  CUpdateClient client;
  // Too long for the buffer: its first part parses, yet it is not the answer.
  service.SetQueryAnswer(offer + std::string(200000, ' '));
  bool answered = true;
  UpdateInfo info = client.QueryUpdate(L"K", 0x0102, 1, nullptr, &answered);
  EXPECT_FALSE(answered);
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.name.str(), L"");
  // The connection closes without an answer.
  service.SetQueryFault(Fault::kEarlyClose);
  // Set back to true, since the first query left it false and the second check would pass without
  // the flag being written.
  answered = true;
  info = client.QueryUpdate(L"K", 0x0102, 1, nullptr, &answered);
  EXPECT_FALSE(answered);
  EXPECT_EQ(info.status, 0);
}

// The scheme is checked as well as the host: ftp is refused even for 127.0.0.1. A refused address
// reads like a service that cannot be reached, with the name NO_LINK_SERVER.
TEST_F(QueryTest, OnlyHttpsOrLoopbackAddressesAreAsked) {
  struct Case {
    const wchar_t* base;
  } cases[] = {{L"http://update.zelmora.example/api/"}, {L"ftp://127.0.0.1/api/"}, {L"file:///tmp/api/"}};
  for (const Case& c : cases) {
    // The base is set before the client is made, so the case holds whether the client reads it on
    // construction or at the query.
    SetRegistryText(L"SOFTWARE\\ZELMORA", L"UpdateServiceBase", c.base);
    bool answered = true;
    const UpdateInfo info = CUpdateClient().QueryUpdate(L"K", 5, 1, nullptr, &answered);
    EXPECT_FALSE(answered) << platform::ToUtf8(c.base);
    EXPECT_EQ(info.name.str(), L"NO_LINK_SERVER") << platform::ToUtf8(c.base);
  }
  // The running service has seen no request, so a refused base is not quietly replaced by the
  // fixture's own address.
  EXPECT_TRUE(service.Requests().empty());
}

TEST_F(QueryTest, AnUnreachableServiceGivesNoLinkServer) {
  service.Stop();
  const UpdateInfo info = CUpdateClient().QueryUpdate(L"K", 5, 1);
  EXPECT_EQ(info.name.str(), L"NO_LINK_SERVER");
  EXPECT_EQ(info.status, 0);
}

// Dots are dropped and digits are read up to the first other character: 3.1-rc2 becomes 31 and
// 1.0.0-1 becomes 100. A line break in front stops the reading at once and gives 0, while one at
// the end does no harm. Values past the range of int are held at INT_MAX.
TEST_F(QueryTest, TheInstalledVersionIsTheInstallsVersionFileWithoutDots) {
  TempDir program;
  ScopedEnv folder("ZELMORA_PROGRAM_DIR", program.path());
  // No version file has been written yet, so this is the answer for a missing one.
  EXPECT_EQ(CUpdateClient().GetInstalledAppVersion(), 0);
  struct Case {
    const char* text;
    int version;
  } cases[] = {{"2.5.0.4", 2504}, {"1.10\n", 110}, {"1.0.0-1", 100}, {"beta", 0},
               {"3.1-rc2", 31},   {"", 0},         {"\n2.5", 0},     {"99999999999", INT_MAX}};
  for (const Case& c : cases) {
    ASSERT_TRUE(updatesvc::WriteTextFile(program.file("version"), c.text));
    EXPECT_EQ(CUpdateClient().GetInstalledAppVersion(), c.version) << c.text;
  }
}

// Every progress report of one download.
struct Reports {
  // Pairs of total and received, in the order reported; a last total of 0 marks a failed download.
  std::vector<std::pair<double, double>> calls;
  // Static so that it fits a plain callback; self must be the Reports object handed over with it,
  // as the cast is unchecked.
  static void Record(double total, double received, void* self) {
    static_cast<Reports*>(self)->calls.emplace_back(total, received);
  }
};

// A file that cannot be opened reads as an empty string, so a test that needs to know whether it
// is there asks Exists instead.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DownloadTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    // The repeating alphabet makes lost or swapped blocks visible: 1024 leaves 10 when divided by
    // 26, so neighbouring blocks of 1024 bytes start at different letters.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + i % 26);
    service.AddFile("fw.bin", payload);
  }
  Reports Download(const std::string& url) {
    Reports r;
    // The address of the local r goes out as the callback's self, so no report may arrive after
    // DownloadFile has returned.
    CUpdateClient().DownloadFile(W(url), W(target()), &Reports::Record, &r);
    return r;
  }
  std::string target() const { return root.file("fw.exe"); }
  bool Exists() const {
    struct stat st {};
    return ::stat(target().c_str(), &st) == 0;
  }
  std::string payload = std::string(5000, 'x');
};

TEST_F(DownloadTest, ACompleteDownloadReportsProgressThenTheWholeFile) {
  const Reports r = Download(service.BaseUrl() + "files/fw.bin");
  // With steps of at most 1024 bytes, 5000 bytes need at least five reports. It is an ASSERT
  // because the loop and back() below need a list that is not empty.
  ASSERT_GE(r.calls.size(), 5u);
  for (size_t i = 0; i + 1 < r.calls.size(); ++i) {
    EXPECT_EQ(r.calls[i].first, 5000.0);
    EXPECT_LT(r.calls[i].second, 5000.0);
    if (i) {
      EXPECT_GT(r.calls[i].second, r.calls[i - 1].second);
    }
    EXPECT_LE(r.calls[i].second - (i ? r.calls[i - 1].second : 0), 1024.0);
  }
  EXPECT_EQ(r.calls.back(), std::make_pair(5000.0, 5000.0));
  EXPECT_EQ(ReadFile(target()), payload);
  const std::vector<updatesvc::Request> seen = service.Requests();
  // The size is asked for with HEAD first, and the body is fetched by a second request.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "HEAD");
  EXPECT_EQ(seen[1].method, "GET");
}

TEST_F(DownloadTest, FailuresReportATotalOfZero) {
  struct Case {
    Fault fault;
    size_t requests;  // a length past the bound is refused at the size request
  } cases[] = {{Fault::kNoContentLength, 1}, {Fault::kNotFound, 1}, {Fault::kEarlyClose, 2}, {Fault::kHugeLength, 1}};
  for (const Case& c : cases) {
    // Clears the target so that Exists tells about this case alone.
    std::filesystem::remove(target());
    // The service keeps its requests over all cases, so each case counts from here.
    const size_t before = service.Requests().size();
    service.SetFileFault("fw.bin", c.fault);
    const Reports r = Download(service.BaseUrl() + "files/fw.bin");
    ASSERT_FALSE(r.calls.empty());
    EXPECT_EQ(r.calls.back().first, 0.0) << static_cast<int>(c.fault);
    // A failed download leaves nothing behind, not even what came.
    EXPECT_FALSE(Exists()) << static_cast<int>(c.fault);
    EXPECT_EQ(service.Requests().size() - before, c.requests) << static_cast<int>(c.fault);
    if (c.fault == Fault::kEarlyClose) {
      // What came before the connection closed is reported, and no more.
      EXPECT_GT(r.calls.back().second, 0.0);
      EXPECT_LT(r.calls.back().second, 5000.0);
    }
  }
}

// A refused address still gives exactly one report, with total 0, so the caller learns of the
// failure through the same callback.
TEST_F(DownloadTest, AddressesOtherThanHttpsOrLoopbackAreNotFetched) {
  for (const char* url :
       {"http://update.zelmora.example/files/fw.bin", "ftp://127.0.0.1/files/fw.bin", "file:///etc/hostname"}) {
    const Reports r = Download(url);
    ASSERT_EQ(r.calls.size(), 1u) << url;
    EXPECT_EQ(r.calls[0].first, 0.0) << url;
    EXPECT_FALSE(Exists()) << url;
    EXPECT_EQ(CUpdateClient().FetchSignature(W(url)), "") << url;
  }
}

// The bytes past the announced 5000 reach neither the file nor the progress figures.
TEST_F(DownloadTest, ABodyLongerThanAnnouncedIsReadOnlyToItsLength) {
  service.SetFileFault("fw.bin", Fault::kLongerBody);
  const Reports r = Download(service.BaseUrl() + "files/fw.bin");
  EXPECT_EQ(r.calls.back(), std::make_pair(5000.0, 5000.0));
  EXPECT_EQ(ReadFile(target()), payload);
}

TEST_F(DownloadTest, AnOlderFileIsReplaced) {
  // The old file is longer than the new one: written over without being cut, it would keep 4000
  // old bytes at its end.
  ASSERT_TRUE(updatesvc::WriteTextFile(target(), std::string(9000, 'o')));
  Download(service.BaseUrl() + "files/fw.bin");
  EXPECT_EQ(ReadFile(target()), payload);
}

TEST_F(DownloadTest, HttpsDownloadsCheckTheCertificate) {
  updatesvc::UpdateService secure;
  ASSERT_TRUE(secure.Start(true));
  secure.AddFile("fw.bin", payload);
  const std::string url = secure.BaseUrl() + "files/fw.bin";
  // This must come before SetCaFile: the same address fails while the certificate is unknown and
  // succeeds once it is given.
  EXPECT_EQ(Download(url).calls.back().first, 0.0);
  EXPECT_FALSE(Exists());
  ASSERT_TRUE(updatesvc::WriteTextFile(root.file("ca.pem"), secure.CertificatePem()));
  platform::http::testing::SetCaFile(root.file("ca.pem"));
  EXPECT_EQ(Download(url).calls.back(), std::make_pair(5000.0, 5000.0));
  EXPECT_EQ(ReadFile(target()), payload);
}

TEST_F(DownloadTest, TheSignatureComesFromBesideTheFileMadeForItsOffer) {
  service.AddOffer(updatesvc::Offer{"DRUMO_1_ZLM21B_KB71_1", "KB71", "0103", "V0103", 2, "fw.bin"});
  CUpdateClient client;
  std::string prefix;
  // The signed message is a prefix made from the key, file name, version and device, followed by
  // the file's bytes. These values must match the offer added above, or the expected signature
  // differs.
  ASSERT_TRUE(update_signing::MessagePrefix("DRUMO_1_ZLM21B_KB71_1", "fw.bin", "0103", 2, &prefix));
  EXPECT_EQ(client.FetchSignature(W(service.BaseUrl() + "files/fw.bin")), service.Key().Sign(prefix + payload));
  service.SetFileFault("fw.bin", Fault::kNoSignature);
  EXPECT_EQ(client.FetchSignature(W(service.BaseUrl() + "files/fw.bin")), "");
}

TEST_F(DownloadTest, TheStopEventEndsASilentDownloadAsAFailure) {
  service.SetFileFault("fw.bin", Fault::kSilence);
  // Manual reset and not yet set: once signalled, it stays so for every later wait.
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread stopper([&] {
    // Waits until the request has arrived, so the stop falls into a running download and not
    // before its start.
    service.WaitForRequests(1, 10000);
    SetEvent(stop);
  });
  Reports r;
  CUpdateClient().DownloadFile(W(service.BaseUrl() + "files/fw.bin"), W(target()), &Reports::Record, &r, stop);
  // The thread uses the event, so it has to end before the handle is closed.
  stopper.join();
  CloseHandle(stop);
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].first, 0.0);
}

}  // namespace
}  // namespace updatetest
