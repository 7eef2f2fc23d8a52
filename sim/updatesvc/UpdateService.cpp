/*
 * Runs a small HTTP or HTTPS server on the loopback address that answers update queries, serves
 * files with their signatures and misbehaves on request. Start opens the socket and an accept
 * thread, which gives each connection its own worker; a worker reads one request, records it,
 * routes it and closes. Offers, files, faults and recorded requests are shared between the workers
 * and the public methods under one mutex. Stop ends the accept thread first and then the workers,
 * after which Start may be called again.
 */
#include "sim/updatesvc/UpdateService.h"
#include "core/SignedMessage.h"

#include <arpa/inet.h>
#include <json/json.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace updatesvc {
namespace {

// Tested before each read, so a head can pass it by up to one 4096-byte buffer before the
// connection is dropped.
constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxBody = 1024 * 1024;
// Read adds this up in poll steps of 50 ms, afresh for each call.
constexpr int kIdleLimitMs = 15000;
constexpr size_t kExtraBytes = 512;
// 2147483648, one more than a signed 32-bit integer can hold.
constexpr size_t kHugeLength = 2ull * 1024 * 1024 * 1024;

const char kNotFoundPage[] =
    "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>"
    "<body><h1>Not Found</h1><p>The requested URL was not found on this server.</p></body></html>\n";

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One accepted connection, plain or TLS.
class Conn {
 public:
  // Borrows the descriptor, the TLS object and the stop flag; Serve closes and frees the first
  // two.
  Conn(int fd, SSL* ssl, const std::atomic<bool>* stopping) : fd_(fd), ssl_(ssl), stopping_(stopping) {}
  // Bytes read, 0 when the peer closed, -1 on failure or stop.
  ssize_t Read(char* buf, size_t n) {
    int idle = 0;
    while (!stopping_->load()) {
      // Bytes already decrypted inside the TLS object do not make the socket readable, so polling
      // for them could wait in vain.
      if (!ssl_ || SSL_pending(ssl_) == 0) {
        pollfd p{fd_, POLLIN, 0};
        // The short timeout lets the loop see the stop flag within about 50 ms.
        const int r = ::poll(&p, 1, 50);
        if (r == 0) {
          idle += 50;
          if (idle > kIdleLimitMs) return -1;
          continue;
        }
        if (r < 0 && errno != EINTR) return -1;
        if (r < 0) continue;
      }
      const ssize_t got = ssl_ ? SSL_read(ssl_, buf, static_cast<int>(n)) : ::recv(fd_, buf, n, 0);
      if (got > 0) return got;
      if (got == 0) return 0;
      if (ssl_) {
        const int e = SSL_get_error(ssl_, static_cast<int>(got));
        // TLS needs more traffic before it can hand out data, so go round again. Below, a proper
        // TLS close counts as the peer closing, and anything else as failure.
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) continue;
        return e == SSL_ERROR_ZERO_RETURN ? 0 : -1;
      }
      if (errno == EINTR || errno == EAGAIN) continue;
      return -1;
    }
    return -1;
  }
  bool Write(const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
      // A call may take only part of the data, so the loop goes on from off. MSG_NOSIGNAL turns a
      // vanished peer into an error return instead of a SIGPIPE that would end the process.
      const ssize_t n = ssl_ ? SSL_write(ssl_, data.data() + off, static_cast<int>(data.size() - off))
                             : ::send(fd_, data.data() + off, data.size() - off, MSG_NOSIGNAL);
      if (n <= 0) {
        if (!ssl_ && errno == EINTR) continue;
        return false;
      }
      off += static_cast<size_t>(n);
    }
    return true;
  }
  // Keeps the connection open without answering until the peer goes or the service stops.
  void Hold() {
    char c;
    // Unlike Read this has no idle limit. Whatever the peer sends meanwhile is read and thrown
    // away.
    while (!stopping_->load()) {
      pollfd p{fd_, POLLIN, 0};
      const int r = ::poll(&p, 1, 50);
      if (r > 0) {
        const ssize_t n = ssl_ ? SSL_read(ssl_, &c, 1) : ::recv(fd_, &c, 1, 0);
        if (n <= 0) return;
      }
    }
  }

 private:
  int fd_;
  SSL* ssl_;
  const std::atomic<bool>* stopping_;
};

// Content-Length tells the body's own size unless announced gives another, which lets a fault
// promise more or less than it sends. With headOnly the length stays and the body is left out, as
// HEAD asks. Without a length, the closing connection marks the end of the body.
std::string Response(int status, const char* reason, const std::string& type, const std::string& body,
                     bool withLength = true, bool headOnly = false, size_t announced = std::string::npos) {
  std::string r = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  r += "Server: zelmora-updatesvc\r\nContent-Type: " + type + "\r\n";
  if (withLength)
    r += "Content-Length: " + std::to_string(announced == std::string::npos ? body.size() : announced) + "\r\n";
  r += "Connection: close\r\n\r\n";
  if (!headOnly) r += body;
  return r;
}

std::string NotFound(bool headOnly) { return Response(404, "Not Found", "text/html", kNotFoundPage, true, headOnly); }

// A self-signed certificate for 127.0.0.1 and localhost, its own trust anchor.
bool MakeCertificate(EVP_PKEY** keyOut, X509** certOut) {
  // On success the caller owns the key and the certificate. On failure both are freed here and the
  // outputs are left alone.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* x = X509_new();
  if (!key || !x) {
    EVP_PKEY_free(key);
    X509_free(x);
    return false;
  }
  // Versions count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), static_cast<long>(std::time(nullptr) & 0x7FFFFFFF));
  // Valid from an hour ago, so a clock slightly behind still accepts it, and for 30 days from now.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 30L * 24 * 3600);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("zelmora-updatesvc"), -1,
                             -1, 0);
  // Issuer and subject are the same name, which makes the certificate self-signed.
  X509_set_issuer_name(x, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  // Clients compare the address they connect to with the alternative names. CA:TRUE lets the
  // certificate act as its own trust anchor.
  const std::pair<int, const char*> exts[] = {{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                              {NID_basic_constraints, "critical,CA:TRUE"}};
  for (const auto& [nid, value] : exts) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext) {
      // The certificate takes a copy, so the extension is freed right after.
      X509_add_ext(x, ext, -1);
      X509_EXTENSION_free(ext);
    }
  }
  // Signing comes last because the signature covers all the fields set above.
  if (X509_sign(x, key, EVP_sha256()) <= 0) {
    EVP_PKEY_free(key);
    X509_free(x);
    return false;
  }
  *keyOut = key;
  *certOut = x;
  return true;
}

}  // namespace

// The members before mu are set before the accept thread starts, and stopping is atomic; mu guards
// the ones after cv.
struct UpdateService::Impl {
  std::shared_ptr<SigningKey> key;
  bool tls = false;
  int listenFd = -1;
  int port = 0;
  SSL_CTX* ctx = nullptr;
  std::string certPem;
  std::thread acceptThread;
  std::atomic<bool> stopping{false};

  mutable std::mutex mu;
  mutable std::condition_variable cv;
  std::map<std::string, std::string> files;
  // Kept apart from files, so a fault can be set before its file is added.
  std::map<std::string, Fault> fileFaults;
  std::vector<Offer> offers;
  // When set, it is sent as it stands and the offers are not looked at.
  std::optional<std::string> queryAnswer;
  Fault queryFault = Fault::kNone;
  std::vector<Request> requests;
  std::vector<std::thread> workers;
  // Connections being served, so that Stop can wake their workers.
  std::set<int> openFds;

  std::string BaseUrl() const {
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + "/";
  }

  void AcceptLoop() {
    while (!stopping.load()) {
      pollfd p{listenFd, POLLIN, 0};
      // Waiting at most 50 ms at a time lets the thread notice stopping without a connection
      // coming in.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> lock(mu);
      if (stopping.load()) {
        ::close(fd);
        break;
      }
      // Registered under the same lock as the worker's start, so the worker cannot erase the
      // descriptor before it is in the set.
      openFds.insert(fd);
      workers.emplace_back([this, fd] { Serve(fd); });
    }
  }

  void Serve(int fd) {
    SSL* ssl = nullptr;
    bool ready = true;
    if (tls) {
      ssl = SSL_new(ctx);
      // A client that fails the handshake, for instance because it does not trust the certificate,
      // is closed and leaves no recorded request.
      ready = ssl && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1;
    }
    if (ready) {
      Conn conn(fd, ssl, &stopping);
      Handle(conn);
      // Sends the TLS close, which lets the client tell a finished answer from a cut connection.
      if (ssl) SSL_shutdown(ssl);
    }
    // Accepts null, and leaves the descriptor open for the close below.
    SSL_free(ssl);
    {
      // Taken out of the set before it is closed. The system may reuse the number at once, and
      // Stop would then shut down a stranger's socket.
      std::lock_guard<std::mutex> lock(mu);
      openFds.erase(fd);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }

  void Handle(Conn& conn) {
    std::string data;
    char buf[4096];
    size_t headEnd = std::string::npos;
    // A read can bring in the start of the body along with the head; those bytes stay in data
    // until the body is split off.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
      if (data.size() > kMaxHead) return;
      const ssize_t n = conn.Read(buf, sizeof buf);
      if (n <= 0) return;
      data.append(buf, static_cast<size_t>(n));
    }
    Request req;
    req.head = data.substr(0, headEnd + 4);
    const size_t lineEnd = req.head.find("\r\n");
    const std::string line = req.head.substr(0, lineEnd);
    const size_t sp1 = line.find(' ');
    const size_t sp2 = line.find(' ', sp1 + 1);
    // For "GET /x HTTP/1.1" the blanks are at 3 and 6, giving the method "GET" and the target
    // "/x". A line without two blanks is dropped with neither record nor answer.
    if (sp1 == std::string::npos || sp2 == std::string::npos) return;
    req.method = line.substr(0, sp1);
    req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t contentLength = 0;
    // Starts after the request line. The last header ends at headEnd, so pos then moves past it
    // and the loop stops; each search finds its line end because head includes the closing blank
    // line.
    for (size_t pos = lineEnd + 2; pos < headEnd;) {
      const size_t next = req.head.find("\r\n", pos);
      const std::string header = req.head.substr(pos, next - pos);
      const size_t colon = header.find(':');
      if (colon != std::string::npos && Lower(header.substr(0, colon)) == "content-length") {
        // The conversion skips the blank after the colon. Without this header the length stays 0
        // and no more of the body is awaited.
        contentLength = std::strtoul(header.c_str() + colon + 1, nullptr, 10);
      }
      pos = next + 2;
    }
    if (contentLength > kMaxBody) return;
    req.body = data.substr(headEnd + 4);
    while (req.body.size() < contentLength) {
      const ssize_t n = conn.Read(buf, sizeof buf);
      // A body that ends early is kept as far as it came, and the request is still recorded and
      // answered.
      if (n <= 0) break;
      req.body.append(buf, static_cast<size_t>(n));
    }
    std::string path = req.target;
    if (path.rfind("http://", 0) == 0) {
      req.viaProxy = true;
      const size_t slash = path.find('/', 7);
      path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    const size_t query = path.find('?');
    // The query is dropped for routing only; the recorded target keeps it.
    if (query != std::string::npos) path.resize(query);
    {
      std::lock_guard<std::mutex> lock(mu);
      // Recorded before the answer goes out, so requests that meet a silent or closing fault can
      // be seen as well.
      requests.push_back(req);
    }
    cv.notify_all();
    Route(conn, req, path);
  }

  void Route(Conn& conn, const Request& req, const std::string& path) {
    // HEAD is served for files only; on the query path it gets a 404 without a body.
    const bool head = req.method == "HEAD";
    if (path == "/api/updates" && req.method == "POST") {
      AnswerQuery(conn, req);
    } else if (path.rfind("/files/", 0) == 0 && (head || req.method == "GET")) {
      ServeFile(conn, path.substr(7), head);
    } else {
      conn.Write(NotFound(head));
    }
  }

  void AnswerQuery(Conn& conn, const Request& req) {
    Fault fault;
    std::optional<std::string> fixed;
    {
      // Copies are taken so that the lock is not held while a slow or silent answer goes on.
      std::lock_guard<std::mutex> lock(mu);
      fault = queryFault;
      fixed = queryAnswer;
    }
    // A fault goes before the fixed answer. Faults other than these three do not change a query's
    // answer.
    if (fault == Fault::kSilence) return conn.Hold();
    if (fault == Fault::kEarlyClose) return;
    if (fault == Fault::kNotFound) {
      conn.Write(NotFound(false));
      return;
    }
    if (fixed) {
      conn.Write(Response(200, "OK", "application/json", *fixed));
      return;
    }
    // The form body ends with a zero byte; its values are not URL-encoded.
    std::string form = req.body;
    if (!form.empty() && form.back() == '\0') form.pop_back();
    std::string appKey;
    // For "app_key=k1&x=2" the first pair ends at 10 and gives "k1"; the second has no '&' after
    // it and ends the loop. A repeated app_key replaces the earlier one.
    for (size_t pos = 0; pos <= form.size();) {
      const size_t amp = form.find('&', pos);
      const std::string pair = form.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
      if (pair.rfind("app_key=", 0) == 0) appKey = pair.substr(8);
      if (amp == std::string::npos) break;
      pos = amp + 1;
    }
    Json::Value answer(Json::objectValue);
    {
      std::lock_guard<std::mutex> lock(mu);
      for (const Offer& o : offers) {
        // The first offer added for a key wins; later ones with the same key are not reached.
        if (o.appKey != appKey) continue;
        answer["path"] = BaseUrl() + "files/" + o.file;
        answer["name"] = o.name;
        answer["version"] = o.version;
        answer["version_name"] = o.versionName;
        answer["device_id"] = o.deviceId;
        break;
      }
    }
    // No offer for the key is still a 200 answer, with empty name and path.
    if (answer.empty()) {
      answer["name"] = "";
      answer["path"] = "";
    }
    Json::StreamWriterBuilder w;
    // No indentation puts the answer on one line.
    w["indentation"] = "";
    conn.Write(Response(200, "OK", "application/json", Json::writeString(w, answer)));
  }

  void ServeFile(Conn& conn, std::string name, bool head) {
    // "a.bin.sig" asks for the signature of "a.bin", so the file and its fault are looked up under
    // the bare name.
    const bool sig = name.size() > 4 && name.compare(name.size() - 4, 4, ".sig") == 0;
    if (sig) name.resize(name.size() - 4);
    std::string bytes;
    Fault fault = Fault::kNone;
    {
      std::lock_guard<std::mutex> lock(mu);
      auto it = files.find(name);
      if (it == files.end()) {
        conn.Write(NotFound(head));
        return;
      }
      // Copied under the lock, so AddFile can replace the file while this answer is being sent.
      bytes = it->second;
      auto f = fileFaults.find(name);
      if (f != fileFaults.end()) fault = f->second;
    }
    const std::string type = "application/octet-stream";
    if (sig) {
      // Signed for the first offer of the file, as the program checks it.
      std::string appKey, version;
      int deviceId = 0;
      {
        std::lock_guard<std::mutex> lock(mu);
        for (const Offer& o : offers) {
          if (o.file != name) continue;
          appKey = o.appKey;
          version = o.version;
          deviceId = o.deviceId;
          break;
        }
      }
      // The signature itself is genuine but covers another version than the offer announces.
      if (fault == Fault::kSignedForOlder) version = "0";
      std::string message;
      if (fault == Fault::kNoSignature || !update_signing::MessagePrefix(appKey, name, version, deviceId, &message)) {
        conn.Write(NotFound(head));
        return;
      }
      // The signed text is the prefix followed by the file's bytes. For the bad signature extra
      // bytes are signed, so it has the right form but does not match the file.
      const std::string s = key->Sign(message + (fault == Fault::kBadSignature ? bytes + "tampered" : bytes));
      conn.Write(Response(200, "OK", type, s, true, head));
      return;
    }
    // Only the file's own faults act here. Those about signatures fall to the default, so the file
    // arrives whole.
    switch (fault) {
      case Fault::kSilence:
        conn.Hold();
        return;
      case Fault::kNotFound:
        conn.Write(NotFound(head));
        return;
      case Fault::kNoContentLength:
        // Without a length the client learns the end only from the closing connection.
        conn.Write(Response(200, "OK", type, bytes, false, head));
        return;
      case Fault::kEarlyClose:
        // A file of 1000 bytes is announced as 1000, but 500 are sent before the connection
        // closes.
        conn.Write(
            Response(200, "OK", type, head ? bytes : bytes.substr(0, bytes.size() / 2), true, head, bytes.size()));
        return;
      case Fault::kHugeLength:
        // The bytes it has, under a length past any update's bound.
        conn.Write(Response(200, "OK", type, head ? "" : bytes, true, head, kHugeLength));
        return;
      case Fault::kLongerBody:
        // A file of 1000 bytes is announced as 1000, but 1512 are sent.
        conn.Write(
            Response(200, "OK", type, head ? bytes : bytes + std::string(kExtraBytes, 'X'), true, head, bytes.size()));
        return;
      default:
        conn.Write(Response(200, "OK", type, bytes, true, head));
        return;
    }
  }
};

// A null key makes the service create its own; passing one in lets several services sign with the
// same key.
UpdateService::UpdateService(std::shared_ptr<SigningKey> key)
    : impl_(std::make_unique<Impl>()), key_(key ? std::move(key) : std::make_shared<SigningKey>()) {
  impl_->key = key_;
}

UpdateService::~UpdateService() { Stop(); }

// While running, a further call returns true and changes neither TLS nor port. Port 0 lets the
// system choose one, which Port then tells.
bool UpdateService::Start(bool tls, int port) {
  if (impl_->listenFd >= 0) return true;
  tls_ = tls;
  impl_->tls = tls;
  if (tls) {
    EVP_PKEY* pkey = nullptr;
    X509* cert = nullptr;
    if (!MakeCertificate(&pkey, &cert)) return false;
    impl_->ctx = SSL_CTX_new(TLS_server_method());
    // The context keeps its own references to certificate and key, so both can be freed below.
    const bool ok =
        impl_->ctx && SSL_CTX_use_certificate(impl_->ctx, cert) == 1 && SSL_CTX_use_PrivateKey(impl_->ctx, pkey) == 1;
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio && PEM_write_bio_X509(bio, cert) == 1) {
      char* data = nullptr;
      const long n = BIO_get_mem_data(bio, &data);
      // Kept for CertificatePem, so a client can be given the certificate to trust.
      impl_->certPem.assign(data, static_cast<size_t>(n));
    }
    BIO_free(bio);
    X509_free(cert);
    EVP_PKEY_free(pkey);
    if (!ok) return false;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // Bound to loopback, so other machines cannot reach it.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return false;
  }
  impl_->listenFd = fd;
  // Read back from the socket, since with port 0 the number is known only after bind.
  impl_->port = ntohs(addr.sin_port);
  // Cleared for a start after Stop, and before the thread that tests it is created.
  impl_->stopping = false;
  impl_->acceptThread = std::thread([this] { impl_->AcceptLoop(); });
  return true;
}

void UpdateService::Stop() {
  if (impl_->listenFd < 0) return;
  impl_->stopping = true;
  // Joined before the workers are collected, so no new one can appear afterwards.
  if (impl_->acceptThread.joinable()) impl_->acceptThread.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    // Wakes workers blocked in a handshake, read or write that would not look at the stop flag.
    for (int fd : impl_->openFds) ::shutdown(fd, SHUT_RDWR);
    // Moved out so that the joins run without the lock; each worker needs it to leave openFds, and
    // holding it would deadlock.
    workers.swap(impl_->workers);
  }
  for (std::thread& t : workers) t.join();
  ::close(impl_->listenFd);
  impl_->listenFd = -1;
  // Freed only after the join, as the workers create their TLS objects from it.
  SSL_CTX_free(impl_->ctx);
  impl_->ctx = nullptr;
}

int UpdateService::Port() const { return impl_->port; }
std::string UpdateService::BaseUrl() const { return impl_->BaseUrl(); }
std::string UpdateService::CertificatePem() const { return impl_->certPem; }

void UpdateService::AddFile(const std::string& name, const std::string& bytes) {
  // Adding a name again replaces its bytes.
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->files[name] = bytes;
}

void UpdateService::SetFileFault(const std::string& name, Fault fault) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->fileFaults[name] = fault;
}

void UpdateService::AddOffer(const Offer& offer) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // The order of adding counts: both queries and signatures take the first offer that matches.
  impl_->offers.push_back(offer);
}

void UpdateService::ClearOffers() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->offers.clear();
}

void UpdateService::SetQueryAnswer(const std::string& body) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->queryAnswer = body;
}

void UpdateService::SetQueryFault(Fault fault) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->queryFault = fault;
}

std::vector<Request> UpdateService::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->requests;
}

bool UpdateService::WaitForRequests(size_t n, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(impl_->mu);
  // Counts requests since the service was created, so it returns at once when n are already
  // recorded, and false when the time runs out first.
  return impl_->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return impl_->requests.size() >= n; });
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  // Replaces what the file held, and binary mode writes the text byte for byte.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace updatesvc
