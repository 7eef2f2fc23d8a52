/*
 * Checks how the path of the audio library is chosen and how its entry points are loaded. The path
 * rule is tested on plain strings, while the load tests open real files below the folder that
 * Bin() returns, so those libraries must be built there first. The last test goes on to call the
 * loaded functions, in the order init, list, count, with ids that match no card.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/audio/ConfLibLoader.h"
#include "platform/shell/folders.h"
#include "tests/support/temp_dir.h"

using platform::audio::ConfLibApi;
using platform::audio::ConfLibPath;
using platform::audio::LoadConfLib;

namespace {

std::string Bin() { return platform::NativePath(platform::ProgramFolder()); }

TEST(ConfLibLoader, PathIsTheProgramFolderRuleUnlessAnAbsoluteFileIsNamed) {
  struct Case {
    const char* variable;  // null: unset
    std::string expected;
  };
  // Unset, empty and relative values all fall back to the default; of these cases only the
  // absolute path is taken as it stands.
  const Case cases[] = {
      {nullptr, "/opt/zel/SDK/x86/vista/libosConfLib.so"},
      {"", "/opt/zel/SDK/x86/vista/libosConfLib.so"},
      {"/tmp/other.so", "/tmp/other.so"},
      {"other.so", "/opt/zel/SDK/x86/vista/libosConfLib.so"},
      {"./lib/other.so", "/opt/zel/SDK/x86/vista/libosConfLib.so"},
  };
  for (const Case& c : cases) {
    ScopedEnv keep("ZELMORA_AUDIO_LIBRARY", "");
    if (c.variable) setenv("ZELMORA_AUDIO_LIBRARY", c.variable, 1);
    else unsetenv("ZELMORA_AUDIO_LIBRARY");
    EXPECT_EQ(ConfLibPath("/opt/zel"), c.expected) << (c.variable ? c.variable : "(unset)");
  }
}

TEST(ConfLibLoader, EveryEntryPointMustResolve) {
  ConfLibApi api;
  api.PropertyControl = reinterpret_cast<PropertyControlFn>(1);  // cleared by a failed load
  EXPECT_FALSE(LoadConfLib(Bin() + "/testdata/libzel_test_partial_conflib.so", &api));
  EXPECT_FALSE(api.Loaded());
  // The partial library does define ConfLibInit, so a null here shows that a failed load leaves no
  // half-filled table.
  EXPECT_EQ(api.ConfLibInit, nullptr);
  EXPECT_FALSE(LoadConfLib(Bin() + "/SDK/x86/vista/missing.so", &api));
  EXPECT_FALSE(LoadConfLib("libm.so.6", &api));
  EXPECT_FALSE(api.Loaded());
}

TEST(ConfLibLoader, TheAlsaLibraryListsNoDeviceWithoutTheHeadsetsCard) {
  // Fixed before ZELMORA_PROGRAM_DIR is redirected below, so the override cannot change which
  // library is loaded.
  const std::string library = Bin() + "/" + platform::audio::kConfLibFolderFile;
  // Ids that no USB audio card carries.
  TempDir dir;
  std::filesystem::create_directories(dir.file("DefaultData"));
  std::ofstream(dir.file("DefaultData/device_ids.json"))
      << R"({"headset": {"vendorId": "0x0000", "productId": "0x0000"}})";
  ScopedEnv program("ZELMORA_PROGRAM_DIR", dir.path());

  ConfLibApi api;
  // Must stop the test on failure, since the calls below go through these pointers.
  ASSERT_TRUE(LoadConfLib(library, &api));
  EXPECT_EQ(api.ConfLibInit(), 0);
  EXPECT_EQ(api.CreateDeviceList(), 0);
  for (int flow : {CONFLIB_FLOW_RENDER, CONFLIB_FLOW_CAPTURE}) {
    // Starts at 7 so that a zero afterwards proves the call wrote it.
    uint32_t count = 7;
    EXPECT_EQ(api.GetDeviceCount(flow, &count), 0);
    EXPECT_EQ(count, 0u);
  }
  ConfLibDeviceDesc desc{};
  EXPECT_NE(api.GetDeviceById(CONFLIB_FLOW_RENDER, 0, &desc), 0);
  // A descriptor of a card that is not the headset's is refused.
  desc = {0, CONFLIB_TYPE_HEADPHONE, CONFLIB_FLOW_RENDER, CONFLIB_STATE_ACTIVE};
  alignas(4) unsigned char buffer[CONFLIB_BUFFER_BYTES] = {};
  void* value = buffer;
  EXPECT_NE(api.PropertyControl(desc, L"VolumeScalarControl", &value, nullptr, CONFLIB_OP_READ), 0);
}

}  // namespace
