// zelmora-updatesvc: the update service stand-in as a program, for trying
// updates by hand. It listens on the loopback interface (HTTP, and HTTPS
// with a self-signed certificate), writes the signing key's public half and
// the certificate where asked, prints "ready ..." and then takes commands on
// standard input, one per line, each answered "ok" or "error ...":
//
//   file NAME PATH                        serve PATH as /files/NAME, signed
//   offer APP_KEY VERSION VERSION_NAME DEVICE_ID FILE [NAME]
//                                         offer FILE to the query of APP_KEY
//   fault FILE|query MODE                 none, no-length, early-close, longer-body,
//                                         silence, not-found, bad-signature, no-signature,
//                                         huge-length, signed-for-older
//
// It ends when standard input ends.
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "platform/cmdline.h"
#include "sim/updatesvc/UpdateService.h"

using updatesvc::Fault;

namespace {

// The keys are the MODE words of the fault command, matched exactly and with case. "none" goes
// through the same setters as the others, so it puts Fault::kNone back in place of an earlier
// mode.
const std::map<std::string, Fault> kFaults = {{"none", Fault::kNone},
                                              {"no-length", Fault::kNoContentLength},
                                              {"early-close", Fault::kEarlyClose},
                                              {"longer-body", Fault::kLongerBody},
                                              {"silence", Fault::kSilence},
                                              {"not-found", Fault::kNotFound},
                                              {"bad-signature", Fault::kBadSignature},
                                              {"no-signature", Fault::kNoSignature},
                                              {"huge-length", Fault::kHugeLength},
                                              {"signed-for-older", Fault::kSignedForOlder}};

constexpr const char* kUsage =
    "usage: zelmora-updatesvc [--port N] [--tls-port N] [--key-out FILE] [--cert-out FILE]\n"
    "commands on standard input:\n"
    "  file NAME PATH | offer APP_KEY VERSION VERSION_NAME DEVICE_ID FILE [NAME] | fault FILE|query MODE\n";

}  // namespace

// A failure while starting ends the program with status 1. Once "ready" is printed, a bad command
// only gets an "error" line and the loop goes on.
int main(int argc, char** argv) {
  // tlsPort starts at -1 because 0 is a real request, for any free port; below zero means
  // --tls-port was not given.
  int port = 0, tlsPort = -1;
  std::string keyOut, certOut;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    // Known options are checked before the value, so a lone "--bogus" is reported as unknown and
    // not as lacking a value. The last else below also relies on this: only --cert-out can reach
    // it.
    const bool known = a == "--port" || a == "--tls-port" || a == "--key-out" || a == "--cert-out";
    if (!known) return platform::cmdline::Unknown("zelmora-updatesvc", a);
    if (i + 1 >= argc) return platform::cmdline::Wrong("zelmora-updatesvc", a + " needs a value");
    if (a == "--port") {
      port = std::atoi(argv[++i]);
    } else if (a == "--tls-port") {
      tlsPort = std::atoi(argv[++i]);
    } else if (a == "--key-out") {
      keyOut = argv[++i];
    } else {
      certOut = argv[++i];
    }
  }
  // Both instances share one key, so the single file from --key-out verifies signatures from
  // either.
  auto key = std::make_shared<updatesvc::SigningKey>();
  updatesvc::UpdateService plain(key);
  updatesvc::UpdateService secure(key);
  if (!key->Valid() || !plain.Start(false, port)) {
    std::cerr << "zelmora-updatesvc: cannot listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  // --cert-out alone also turns HTTPS on, since the certificate comes from that instance. With
  // "--cert-out c.pem" tlsPort is still -1 and Start gets 0; with "--tls-port 8443" it gets 8443.
  const bool withTls = tlsPort >= 0 || !certOut.empty();
  if (withTls && !secure.Start(true, tlsPort < 0 ? 0 : tlsPort)) {
    std::cerr << "zelmora-updatesvc: cannot listen for HTTPS\n";
    return 1;
  }
  // Both files are written before "ready", so a caller that waits for that line can open them at
  // once.
  if (!keyOut.empty() && !updatesvc::WriteTextFile(keyOut, key->PublicKeyPem())) {
    std::cerr << "zelmora-updatesvc: cannot write " << keyOut << "\n";
    return 1;
  }
  if (!certOut.empty() && !updatesvc::WriteTextFile(certOut, secure.CertificatePem())) {
    std::cerr << "zelmora-updatesvc: cannot write " << certOut << "\n";
    return 1;
  }
  std::cout << "ready " << plain.ApiBase();
  if (withTls) std::cout << " " << secure.ApiBase();
  // std::endl flushes, here and after each answer; a caller reading through a pipe would otherwise
  // wait for text still in the buffer.
  std::cout << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    // A blank line gets no answer, which matters to a caller that pairs answers with lines sent.
    if (cmd.empty()) continue;
    if (cmd == "file") {
      // Words end at white space, so neither NAME nor PATH can contain a space.
      std::string name, path;
      in >> name >> path;
      std::ifstream f(path, std::ios::binary);
      std::stringstream bytes;
      bytes << f.rdbuf();
      // f fails when PATH cannot be opened. An empty file sets the fail bit on bytes instead, so
      // it is accepted with no content.
      if (name.empty() || !f) {
        std::cout << "error cannot read " << path << std::endl;
        continue;
      }
      plain.AddFile(name, bytes.str());
      // secure is kept in step even when HTTPS is off.
      secure.AddFile(name, bytes.str());
      std::cout << "ok" << std::endl;
    } else if (cmd == "offer") {
      updatesvc::Offer o;
      in >> o.appKey >> o.version >> o.versionName >> o.deviceId >> o.file;
      // NAME is one optional word; without it the offer is named after FILE.
      if (!(in >> o.name)) o.name = o.file;
      // A missing word or a DEVICE_ID that is no number stops the extraction, so file stays empty:
      // "offer K 1A 1.0 x f.bin" fails at "x" and ends here.
      if (o.file.empty()) {
        std::cout << "error offer APP_KEY VERSION VERSION_NAME DEVICE_ID FILE [NAME]" << std::endl;
        continue;
      }
      plain.AddOffer(o);
      secure.AddOffer(o);
      std::cout << "ok" << std::endl;
    } else if (cmd == "fault") {
      std::string target, mode;
      in >> target >> mode;
      auto it = kFaults.find(mode);
      // A missing MODE leaves an empty word, which is not in the table either.
      if (target.empty() || it == kFaults.end()) {
        std::cout << "error unknown fault " << mode << std::endl;
        continue;
      }
      for (updatesvc::UpdateService* s : {&plain, &secure}) {
        // "query" is reserved here: it picks the query fault, never a file of that name.
        if (target == "query") {
          s->SetQueryFault(it->second);
        } else {
          s->SetFileFault(target, it->second);
        }
      }
      std::cout << "ok" << std::endl;
    } else {
      std::cout << "error unknown command " << cmd << std::endl;
    }
  }
  // End of input gives status 0 even if commands failed. The locals go in reverse order, both
  // services before this function's hold on the key.
  return 0;
}
