// A stand-in for the update service on the loopback interface, for tests and
// for trying updates by hand: it answers the update query from a list of
// offers, serves files and their detached signatures (made with a signing
// key of its own over what update/SignedMessage.h says, for the first offer
// of the file), can act as a plain HTTP proxy, and can misbehave on
// purpose. One instance speaks HTTP or HTTPS (a self-signed certificate).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace updatesvc {

// An Ed25519 key pair made when the object is made.
class SigningKey {
 public:
  SigningKey();
  ~SigningKey();
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;
  bool Valid() const { return key_ != nullptr; }
  // The 64-byte detached signature of the bytes.
  std::string Sign(const std::string& bytes) const;
  std::string PublicKeyPem() const;

 private:
  void* key_ = nullptr;  // EVP_PKEY
};

enum class Fault {
  kNone,
  kNoContentLength,  // files: no Content-Length; the closing connection ends the body
  kEarlyClose,       // files: half the announced body, then the connection closes; queries: no answer
  kLongerBody,       // files: more bytes than the Content-Length says
  kSilence,          // the request is read and never answered
  kNotFound,         // a 404 answer with an HTML page
  kBadSignature,     // files: the signature of other bytes
  kNoSignature,      // files: no signature beside the file
  kHugeLength,       // files: a Content-Length of 2 GiB before the real bytes
  kSignedForOlder,   // files: a good signature of the bytes, made for version "0" of the offer
};

struct Offer {
  std::string appKey;       // as the query sends it, e.g. "DRUMO_1_ZLM22B_MS_1"
  std::string name;         // "name" of the answer
  std::string version;      // "version": hexadecimal digits for firmware, decimal for the application
  std::string versionName;  // "version_name"
  int deviceId = 0;         // "device_id": 1 the application installer
  std::string file;         // a file added with AddFile; "path" points at it
};

struct Request {
  std::string method;
  std::string target;  // as sent: a path, or an absolute URL through the proxy
  std::string head;    // the request line and the header lines exactly as received
  std::string body;
  bool viaProxy = false;
};

class UpdateService {
 public:
  explicit UpdateService(std::shared_ptr<SigningKey> key = nullptr);
  ~UpdateService();
  UpdateService(const UpdateService&) = delete;
  UpdateService& operator=(const UpdateService&) = delete;

  // Listens on 127.0.0.1 (port 0: any free port). False when that fails.
  bool Start(bool tls = false, int port = 0);
  void Stop();
  int Port() const;
  bool Tls() const { return tls_; }
  // "http://127.0.0.1:port/" (or https).
  std::string BaseUrl() const;
  // The address the program's setting takes: BaseUrl() + "api/".
  std::string ApiBase() const { return BaseUrl() + "api/"; }
  // The self-signed certificate of an HTTPS instance (PEM).
  std::string CertificatePem() const;
  const SigningKey& Key() const { return *key_; }

  void AddFile(const std::string& name, const std::string& bytes);
  void SetFileFault(const std::string& name, Fault fault);
  void AddOffer(const Offer& offer);
  void ClearOffers();
  // Answers every query with these bytes instead of the offers.
  void SetQueryAnswer(const std::string& body);
  void SetQueryFault(Fault fault);

  std::vector<Request> Requests() const;
  // Waits until at least n requests came in; false after timeout_ms.
  bool WaitForRequests(size_t n, int timeout_ms) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<SigningKey> key_;
  bool tls_ = false;
};

// Writes text to a file; false when that fails.
bool WriteTextFile(const std::string& path, const std::string& text);

}  // namespace updatesvc
