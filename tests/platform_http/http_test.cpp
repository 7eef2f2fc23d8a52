// The HTTP request layer against the update service stand-in on the loopback
// interface: what goes on the wire, what lands in the caller's buffer, and
// the failures with their error numbers.
#include <arpa/inet.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/http/http.h"
#include "platform/http/transfer.h"
#include "platform/sync/sync.h"
#include "sim/updatesvc/UpdateService.h"
#include "tests/support/temp_dir.h"

namespace {

using updatesvc::Fault;

// Stored in the caller's buffer when no server could be reached. The return value is 0 both then
// and after a time-out, but a time-out leaves the buffer empty, so this text tells the two apart.
constexpr char kNoLink[] = "NO_LINK_SERVER";

// A port nobody listens on.
int ClosedPort() {
  // The address is zero-filled, so bind gets port 0 and the kernel picks a free one, which
  // getsockname reads back. The socket closes without ever listening, so a connection to that port
  // is refused at once.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Widens byte by byte, which is right for ASCII alone; the URLs in these tests are ASCII.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

class HttpTest : public testing::Test {
 protected:
  // Runs before each test body. The settings backend has to be chosen before the first GSettings
  // object exists, because GIO picks its default backend once per process.
  void SetUp() override {
    // No proxy from the machine running the tests; the desktop settings live in memory.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      ::unsetenv(v);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    // A fatal failure here makes gtest skip the test body, so no test runs against a service that
    // did not start.
    ASSERT_TRUE(service.Start());
    // This answer is 32 bytes long, the count that the tests below expect back from Post.
    service.SetQueryAnswer(R"({"name":"KB71","version":"0103"})");
    // The settings are process-wide and outlive the fixture; the receive time-out of 300 ms set by
    // one test must not reach the next.
    ResetHttpDefaults();
  }
  void TearDown() override { platform::http::testing::SetCaFile(""); }

  // POSTs a body to the service's query address; the answer lands in buffer.
  int Post(const std::string& url, const std::string& body, const wchar_t* verb = L"POST") {
    // Zeroing first means that a call which stores nothing reads back as an empty text, not as the
    // answer of an earlier call.
    buffer.assign(256, 0);
    // Hands on the result unchanged: -1 for a refused call, 0 when no answer came, else the number
    // of bytes stored without the terminator. The body's length is passed along, so zero bytes
    // inside it are sent too.
    return HttpRequest(verb, W(url).c_str(), body.data(), static_cast<int>(body.size()), buffer.data(),
                       static_cast<int>(buffer.size()));
  }
  // Reads up to the first zero byte, so the buffer must have been filled or zeroed before.
  std::string Text() const { return reinterpret_cast<const char*>(buffer.data()); }
  std::string Query() const { return service.ApiBase() + "updates"; }

  // gtest builds a new fixture for each test, so the list of recorded requests starts empty.
  updatesvc::UpdateService service;
  std::vector<BYTE> buffer;
};

TEST_F(HttpTest, PostSendsTheServiceHeaderBlockAndTheBodyByteForByte) {
  // The length is given because the body ends in a zero byte: 41 visible characters plus that one
  // make 42. Built from the literal alone, the string would stop before it, and the Content-Length
  // check below would not hold.
  const std::string body("app_key=DRUMO_1_ZLM21B_KB71_1&version=102\0", 42);
  ASSERT_EQ(Post(Query(), body, L"post"), 32);
  EXPECT_EQ(Text(), R"({"name":"KB71","version":"0103"})");
  const std::vector<updatesvc::Request> seen = service.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/api/updates");
  EXPECT_EQ(seen[0].body, body);
  const std::string& head = seen[0].head;
  // The line breaks on both sides make each match a whole header line. The missing space after
  // "Accept:" is part of what is compared.
  for (const char* line : {"\r\nContent-Length: 42\r\n", "\r\nContent-Type: application/x-www-form-urlencoded\r\n",
                           "\r\nAccept:application/prs.Drumo.v1+json\r\n", "\r\nUser-Agent: WinHTTP Client/1.0\r\n"}) {
    EXPECT_NE(head.find(line), std::string::npos) << line << " in\n" << head;
  }
  EXPECT_EQ(head.find("Expect:"), std::string::npos);
  EXPECT_EQ(GetHttpLastError(), 0u);
}

TEST_F(HttpTest, GetWithoutBodyCarriesAZeroContentLength) {
  ASSERT_GT(Post(Query(), "", L"Get"), 0);
  const std::vector<updatesvc::Request> seen = service.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_NE(seen[0].head.find("\r\nContent-Length: 0\r\n"), std::string::npos);
  EXPECT_TRUE(seen[0].body.empty());
}

TEST_F(HttpTest, RefusedCallsSendNothingAndLeaveTheBuffer) {
  struct Case {
    const wchar_t* verb;
    std::string url;
    // PUT gives 87 with the query address but 3 with the other one, so the address is judged
    // before the verb.
    DWORD error;
  } cases[] = {{L"PUT", Query(), 87}, {L"DELETE", Query(), 87}, {L"PUT", "", 3}, {L"POST", "", 3}};
  for (const Case& c : cases) {
    ResetHttpDefaults();
    EXPECT_EQ(Post(c.url, "x", c.verb), -1);
    EXPECT_EQ(GetHttpLastError(), c.error);
    EXPECT_EQ(Text(), "");
  }
  EXPECT_TRUE(service.Requests().empty());
}

TEST_F(HttpTest, AnyStatusReturnsItsBody) {
  service.SetQueryFault(Fault::kNotFound);
  const int n = Post(Query(), "a");
  EXPECT_GT(n, 0);
  // The count leaves out the terminator, and an error page is delivered like any other answer.
  EXPECT_EQ(static_cast<size_t>(n), Text().size());
  EXPECT_NE(Text().find("<h1>Not Found</h1>"), std::string::npos);
}

TEST_F(HttpTest, AnAnswerLongerThanTheBufferIsCutAndStaysTerminated) {
  service.SetQueryAnswer(std::string(5000, 'a'));
  // The array is four bytes longer than the capacity passed in. Bytes 0 to 15 are zeroed and 16 to
  // 19 keep 0xEE, so a write past the end would show. Of the 5000 characters 15 fit, and index 15
  // holds the terminator.
  std::vector<BYTE> small(20, 0xEE);
  std::fill(small.begin(), small.begin() + 16, 0);
  ASSERT_EQ(HttpRequest(L"POST", W(Query()).c_str(), "a", 1, small.data(), 16), 15);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(small.data())), std::string(15, 'a'));
  EXPECT_EQ(small[15], 0);
  EXPECT_EQ(small[16], 0xEE);  // nothing past the capacity
}

TEST_F(HttpTest, OnlyHttpsGoesOutAndPlainHttpOnlyToThisMachine) {
  const std::string port = std::to_string(service.Port());
  struct Case {
    std::string url;
    bool allowed;
  } cases[] = {{"https://update.zelmora.example/api/updates", true},
               {"http://127.0.0.1:" + port + "/api/updates", true},
               {"http://127.1.2.3/x", true},
               {"http://localhost:" + port + "/api/updates", true},
               {"http://LOCALHOST/x", true},
               {"http://[::1]/x", true},
               {"http://update.zelmora.example/api/updates", false},
               {"http://10.0.0.1/x", false},
               {"http://128.0.0.1/x", false},
               {"http://[::2]/x", false},
               {"http://localhost.example/x", false},
               {"ftp://127.0.0.1/x", false},
               {"file:///etc/hostname", false},
               {"127.0.0.1/x", false}};
  for (const Case& c : cases) EXPECT_EQ(platform::http::UrlAllowed(W(c.url)), c.allowed) << c.url;
  // A refused address sends nothing and counts as one that cannot be reached.
  for (const char* url : {"http://update.zelmora.example/api/updates", "ftp://127.0.0.1/api/updates"}) {
    ResetHttpDefaults();
    // Starts as true, so finding false afterwards proves that the call wrote it.
    bool complete = true;
    buffer.assign(256, 0);
    EXPECT_EQ(HttpRequest(L"POST", W(url).c_str(), "a", 1, buffer.data(), 256, nullptr, &complete), 0) << url;
    EXPECT_FALSE(complete);
    EXPECT_EQ(Text(), kNoLink) << url;
  }
  // Checks the error of the loop's last address, the ftp one.
  EXPECT_EQ(GetHttpLastError(), static_cast<DWORD>(ERROR_WINHTTP_UNRECOGNIZED_SCHEME));
  EXPECT_TRUE(service.Requests().empty());
}

TEST_F(HttpTest, OnlyAWholeAnswerThatFitsIsComplete) {
  bool complete = false;
  buffer.assign(256, 0);
  EXPECT_GT(HttpRequest(L"POST", W(Query()).c_str(), "a", 1, buffer.data(), 256, nullptr, &complete), 0);
  EXPECT_TRUE(complete);
  service.SetQueryAnswer(std::string(5000, 'a'));
  buffer.assign(256, 0);
  // 255 bytes and the terminator fill the buffer. The count alone could not tell a cut answer from
  // one of exactly 255 bytes, which is what the flag is for.
  EXPECT_EQ(HttpRequest(L"POST", W(Query()).c_str(), "a", 1, buffer.data(), 256, nullptr, &complete), 255);
  EXPECT_FALSE(complete);
  service.SetQueryFault(Fault::kEarlyClose);
  buffer.assign(256, 0);
  HttpRequest(L"POST", W(Query()).c_str(), "a", 1, buffer.data(), 256, nullptr, &complete);
  EXPECT_FALSE(complete);
}

TEST_F(HttpTest, UnreachableServersLeaveNoLinkServer) {
  struct Case {
    std::string url;
    DWORD error;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/api/updates", ERROR_WINHTTP_CANNOT_CONNECT},
      {"ftp://127.0.0.1/api/updates", ERROR_WINHTTP_UNRECOGNIZED_SCHEME},
      {"no url at all", ERROR_WINHTTP_INVALID_URL},
  };
  // The three cases share the return value and the text, so the error number is what tells them
  // apart.
  for (const Case& c : cases) {
    ResetHttpDefaults();
    EXPECT_EQ(Post(c.url, "a"), 0) << c.url;
    EXPECT_EQ(Text(), kNoLink) << c.url;
    EXPECT_EQ(GetHttpLastError(), c.error) << c.url;
  }
}

TEST_F(HttpTest, ASilentServerEndsInTheReceiveTimeOutWithNothingStored) {
  service.SetQueryFault(Fault::kSilence);
  // Set after SetUp's reset, which would otherwise undo it; it keeps the wait for the silent
  // server short.
  GetHttpSettings().receiveTimeout = 300;
  EXPECT_EQ(Post(Query(), "a"), 0);
  EXPECT_EQ(Text(), "");
  // The one request did arrive, so the time-out struck while waiting for the answer, and nothing
  // was sent a second time.
  ASSERT_EQ(service.Requests().size(), 1u);
}

TEST_F(HttpTest, TheStopEventCutsAWaitingRequestShort) {
  service.SetQueryFault(Fault::kSilence);
  // A manual-reset event, not yet signalled: once set it stays set, however late the request looks
  // at it.
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread stopper([&] {
    // Holds the signal back until the service has seen the request, so the stop hits the wait for
    // the answer and not the connecting.
    service.WaitForRequests(1, 10000);
    SetEvent(stop);
  });
  buffer.assign(64, 0);
  EXPECT_EQ(HttpRequest(L"POST", W(Query()).c_str(), "a", 1, buffer.data(), 64, stop), 0);
  // The thread uses the event, so it must have ended before the handle is closed.
  stopper.join();
  EXPECT_EQ(GetHttpLastError(), static_cast<DWORD>(ERROR_WINHTTP_OPERATION_CANCELLED));
  CloseHandle(stop);
}

TEST_F(HttpTest, HttpsChecksTheCertificate) {
  updatesvc::UpdateService secure;
  ASSERT_TRUE(secure.Start(true));
  secure.SetQueryAnswer("{}");
  const std::string url = secure.ApiBase() + "updates";
  EXPECT_EQ(Post(url, "a"), 0);
  EXPECT_EQ(Text(), kNoLink);
  EXPECT_EQ(GetHttpLastError(), static_cast<DWORD>(ERROR_WINHTTP_SECURE_FAILURE));
  // The handshake fails before any HTTP is sent, so the service records no request.
  EXPECT_TRUE(secure.Requests().empty());

  // The directory has to outlive the second Post, which needs the certificate file in it.
  TempDir dir;
  ASSERT_TRUE(updatesvc::WriteTextFile(dir.file("ca.pem"), secure.CertificatePem()));
  platform::http::testing::SetCaFile(dir.file("ca.pem"));
  ResetHttpDefaults();
  EXPECT_EQ(Post(url, "a"), 2);
  EXPECT_EQ(Text(), "{}");
}

// The server cannot be reached directly; the user's proxy (the stand-in,
// which answers proxied requests itself) carries the second try.
class ProxyTest : public HttpTest {
 protected:
  std::string Unreachable() { return "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/api/updates"; }
  // The direct try is refused by the closed port, so the 32 bytes can have come through the proxy
  // alone. The service records a single request, marked as proxied, with the same header block as
  // a direct one.
  void ExpectThroughProxy() {
    ASSERT_EQ(Post(Unreachable(), "a"), 32);
    EXPECT_EQ(Text(), R"({"name":"KB71","version":"0103"})");
    const std::vector<updatesvc::Request> seen = service.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].viaProxy);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_NE(seen[0].head.find("\r\nAccept:application/prs.Drumo.v1+json\r\n"), std::string::npos);
  }
  std::string Proxy() { return "127.0.0.1:" + std::to_string(service.Port()); }
};

TEST_F(ProxyTest, FallsBackToTheEnvironmentsProxy) {
  ScopedEnv proxy("http_proxy", "http://" + Proxy());
  ExpectThroughProxy();
}

TEST_F(ProxyTest, FallsBackToTheDesktopsManualProxy) {
  GSettings* settings = g_settings_new("org.gnome.system.proxy");
  GSettings* http = g_settings_get_child(settings, "http");
  g_settings_set_string(settings, "mode", "manual");
  g_settings_set_strv(settings, "ignore-hosts", nullptr);
  g_settings_set_string(http, "host", "127.0.0.1");
  g_settings_set_int(http, "port", service.Port());
  ExpectThroughProxy();
  // The memory backend lasts as long as the process, so a mode left on manual would still offer
  // the proxy to later tests.
  g_settings_set_string(settings, "mode", "none");
  g_object_unref(http);
  g_object_unref(settings);
}

TEST_F(ProxyTest, ABypassedHostIsNotProxied) {
  ScopedEnv proxy("http_proxy", "http://" + Proxy());
  ScopedEnv bypass("no_proxy", "127.0.0.1");
  EXPECT_EQ(Post(Unreachable(), "a"), 0);
  EXPECT_EQ(Text(), kNoLink);
  EXPECT_TRUE(service.Requests().empty());
}

TEST(MultiByteToWide, CopiesWithTheTerminator) {
  wchar_t* w = MultiByteToWide("V2.5 \xE7\x89\x88", CP_UTF8);
  // The three bytes E7 89 88 are the UTF-8 form of U+7248, so they must become one wide character.
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::wstring(w), L"V2.5 \u7248");
  // The result is an array the caller owns, hence delete[].
  delete[] w;
  EXPECT_EQ(MultiByteToWide(nullptr, CP_UTF8), nullptr);
}

}  // namespace
