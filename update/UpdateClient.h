// The client of the update web service: the app key of an update-table row,
// the update query and its answer, file downloads with progress, and the
// installed application's version.
#pragma once

#include <string>

#include "core/DeviceTables.h"
#include "dui/UIString.h"
#include "platform/win32.h"

// The answer to one update query and the record behind one update list row.
struct UpdateInfo {
  int status = 0;     // the row state: 1 a newer version is offered, 7 nothing to do
  int device_id = 0;  // 1 the application's installer, else a firmware updater
  DuiLib::CDuiString name;
  DuiLib::CDuiString localVersion;
  DuiLib::CDuiString versionName;
  DuiLib::CDuiString serverVersion;
  DuiLib::CDuiString path;            // the download address
  DuiLib::CDuiString localFile;       // where the download is stored
  DuiLib::CDuiString offeredVersion;  // the service's "version" as it came: the signature covers it
};

// Called on the downloading thread: received below total is progress,
// received at total the complete file, total 0 a failed download.
using DownloadProgressFn = void (*)(double total, double received, void* context);

// Why a download failed, as the row tells the user.
enum class DownloadFailure {
  kNone,
  kNoConnection,   // no answer from the service
  kNotOnService,   // the service has no such file (404, 410)
  kServiceAnswer,  // another status, or no usable length
  kTooLarge,       // announced or arriving longer than kMaxUpdateFileBytes
  kCutShort,       // the transfer ended before the whole file came
  kCannotSave,     // the local file could not be written
  kStopped,        // the window closed
};

class CUpdateClient {
 public:
  DuiLib::CDuiString BuildAppKey(const UpdateTableEntry& entry);
  // Asks the service about one row. *answered (when given) tells whether the
  // whole answer came and is a JSON object: a time-out, a broken connection,
  // an answer too long for the buffer or one that is no object is a failed
  // query. The stop event cuts it short.
  UpdateInfo QueryUpdate(const DuiLib::CDuiString& appKey, int version, int category, HANDLE stop = nullptr,
                         bool* answered = nullptr);
  // Downloads url to path, never through a proxy; the stop event ends it as
  // a failed download. A file announced or arriving longer than
  // kMaxUpdateFileBytes is refused as it comes in; a failed download leaves
  // no file.
  // *why (when given) says why a failed download failed.
  void DownloadFile(const std::wstring& url, const std::wstring& path, DownloadProgressFn progress, void* context,
                    HANDLE stop = nullptr, DownloadFailure* why = nullptr);
  // The detached signature the service keeps beside a file (url + ".sig");
  // empty when there is none.
  std::string FetchSignature(const std::wstring& url, HANDLE stop = nullptr);
  // The installed program's version text (the "version" file its install
  // lays in the program folder) with its dots removed and read up to the
  // first other character ("2.5.0.4" gives 2504); 0 when there is none.
  int GetInstalledAppVersion();
};

// Fills info from the service's answer to a query of that version and
// category (0: the program, else a device; the text up to its zero byte);
// false, with info unchanged, when the answer is not a JSON object.
bool ReadUpdateAnswer(const char* text, int version, int category, UpdateInfo* info);

// The offered version of an answer as a 32-bit unsigned number in base 10 or
// 16: blanks, a sign and (base 16) "0x" may lead; reading stops at the first
// character that is not a digit; too large a number reads as 0xFFFFFFFF.
unsigned ParseOfferedVersion(const std::wstring& text, int base);

// The comparison of an offer with what is installed: the offered version
// text read in the category's base (10 for the program, 16 for a device)
// against the installed version, both as signed 32-bit values.
bool IsNewerOffer(const std::wstring& offered, int installed, int category);
