// The update service's answer to a query, read for the program (offered
// version in decimal) and for a device (in hexadecimal): any answer is a
// row state of "newer" or "nothing to do", or no answer at all.
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "update/UpdateClient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The answer lands in a zero-filled buffer: the text ends at its first zero byte.
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (int category : {0, 1, 7}) {
    for (int version : {0, 0x0102, 2504, -1}) {
      UpdateInfo info;
      info.name = L"kept";
      if (!ReadUpdateAnswer(text.c_str(), version, category, &info)) {
        FUZZ_CHECK(info.name == L"kept" && info.status == 0);
        continue;
      }
      FUZZ_CHECK(info.status == 1 || info.status == 7);
    }
  }
  return 0;
}
