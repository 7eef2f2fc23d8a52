// What the request layer and the downloads share: one libcurl transfer run to
// its end, cut short by a stop event or by silence, and the mapping of its
// outcome to the Windows HTTP error numbers.
#pragma once

#include <curl/curl.h>

#include <string>

#include "platform/win32.h"

namespace platform::http {

struct Limits {
  int connectMs = 60000;  // name look-up and connect; 0 = no limit
  int sendMs = 30000;     // longest pause while the request goes out; 0 = no limit
  int receiveMs = 30000;  // longest pause while the answer comes in; 0 = no limit
};

// A handle with what every transfer of the program sets: HTTP/1.1 over http
// or https only, no redirects, certificate and host checks on, no proxy.
CURL* NewEasyHandle();

// Runs the transfer. Callbacks the caller installed keep working; on top of
// them this watches the stop event and the pauses.
CURLcode RunTransfer(CURL* easy, const Limits& limits, HANDLE stop);

// ERROR_WINHTTP_* for a failed transfer.
DWORD ErrorForCurl(CURLcode code);

// The URL as libcurl takes it; false when it is not an absolute https URL,
// or an http URL of a loopback address (127.0.0.0/8, ::1, localhost):
// nothing else goes out in the clear. *error then holds the Windows HTTP
// error (ERROR_WINHTTP_SECURE_FAILURE for plain http elsewhere).
bool CrackUrl(const std::wstring& url, std::string* out, DWORD* error);
// Whether CrackUrl takes the URL.
bool UrlAllowed(const std::wstring& url);

namespace testing {
// Extra trust anchors (a PEM file) for the loopback test service; empty
// restores the system's store only.
void SetCaFile(const std::string& path);
}  // namespace testing

}  // namespace platform::http
