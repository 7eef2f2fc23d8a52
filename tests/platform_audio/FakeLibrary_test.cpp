// The fake library that tests and the simulated run point the program at.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/audio/ConfLibLoader.h"
#include "platform/shell/folders.h"
#include "sim/audio/FakeAudioControl.h"
#include "tests/support/temp_dir.h"

using platform::audio::ConfLibApi;

namespace {

// Both the loader and the script object use this path, so they reach the same library.
std::string FakePath() { return platform::NativePath(platform::ProgramFolder()) + "/libzelmora-fakeaudio.so"; }

// Tests call the library through api_, as the program does, and use fake_ to script it and read
// its log. Both work on one shared state, so a script run through fake_ changes what api_ answers.
class FakeLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::audio::LoadConfLib(FakePath(), &api_));
    ASSERT_TRUE(fake_.ok());
    // The reset comes first because the library's state can outlast a single test. A device line
    // gives the flow, id, type and last descriptor field. Run returns 0 when all lines were
    // accepted.
    ASSERT_EQ(fake_.Run("reset\n"
                        "device render 1 12 1\n"
                        "device render 3 1 1\n"
                        "device capture 2 2 0\n"),
              0);
  }

  // An empty param passes no parameter block.
  std::int32_t Write(ConfLibDeviceDesc d, const wchar_t* name, const void* value4, std::vector<std::int32_t> param) {
    // value4 must point to four readable bytes, a float or an int32.
    std::memcpy(value_, value4, 4);
    void* v = value_;
    void* p = Param(param);
    // PropertyControl takes the address of each buffer pointer. Without parameters the outer
    // pointer itself is null, not a pointer to a null one.
    return api_.PropertyControl(d, name, &v, p ? &p : nullptr, CONFLIB_OP_WRITE);
  }
  std::int32_t Read(ConfLibDeviceDesc d, const wchar_t* name, std::vector<std::int32_t> param, std::wstring* answer) {
    // Clears what an earlier call left, so a failed read can't show an old answer.
    std::memset(value_, 0, sizeof value_);
    void* v = value_;
    void* p = Param(param);
    std::int32_t r = api_.PropertyControl(d, name, &v, p ? &p : nullptr, CONFLIB_OP_READ);
    *answer = reinterpret_cast<const wchar_t*>(value_);
    return r;
  }

  // The result points into param_ and holds until the next call. The values must fit in
  // CONFLIB_BUFFER_BYTES.
  void* Param(const std::vector<std::int32_t>& values) {
    std::memset(param_, 0, sizeof param_);
    if (values.empty()) return nullptr;
    std::memcpy(param_, values.data(), values.size() * sizeof(std::int32_t));
    return param_;
  }

  ConfLibApi api_;
  FakeAudio fake_{FakePath()};
  alignas(8) unsigned char value_[CONFLIB_BUFFER_BYTES];
  alignas(8) unsigned char param_[CONFLIB_BUFFER_BYTES];
};

// GetDeviceById takes a position within the flow, not an id: position 1 among the render devices
// is the one with id 3. Capture has a single device, so position 1 fails there with -1.
TEST_F(FakeLibrary, ListsTheScriptedDevicesAndLogsEveryCall) {
  uint32_t count = 0;
  ConfLibDeviceDesc d{};
  EXPECT_EQ(api_.ConfLibInit(), 0);
  EXPECT_EQ(api_.CreateDeviceList(), 0);
  EXPECT_EQ(api_.GetDeviceCount(CONFLIB_FLOW_RENDER, &count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(api_.GetDeviceById(CONFLIB_FLOW_RENDER, 1, &d), 0);
  EXPECT_EQ(d.id, 3);
  EXPECT_EQ(d.type, 1);
  EXPECT_EQ(d.tag, CONFLIB_FLOW_RENDER);
  EXPECT_NE(api_.GetDeviceById(CONFLIB_FLOW_CAPTURE, 1, &d), 0);
  // Only calls through api_ are logged; the script lines from SetUp don't appear.
  EXPECT_EQ(fake_.Log(), (std::vector<std::string>{
                             "ConfLibInit -> 0",
                             "CreateDeviceList -> 0",
                             "GetDeviceCount 0 -> 0 count=2",
                             "GetDeviceById 0 1 -> 0 3,1,0,1",
                             "GetDeviceById 1 1 -> -1",
                         }));
}

// A stored value belongs to the device, property and parameters together. Reading a combination
// that was never written returns 1, and a device that isn't listed returns -3.
TEST_F(FakeLibrary, AWriteThenARead_RoundTripsPerDevicePropertyAndParameter) {
  const ConfLibDeviceDesc capture{2, 2, CONFLIB_FLOW_CAPTURE, 0};
  const ConfLibDeviceDesc render{3, 1, CONFLIB_FLOW_RENDER, 1};
  const float level = 0.37f;
  const std::int32_t one = 1;
  std::wstring answer;
  EXPECT_EQ(Read(capture, L"VolumeScalarControl", {-1}, &answer), 1);  // never written
  EXPECT_EQ(Write(capture, L"VolumeScalarControl", &level, {-1}), 0);
  EXPECT_EQ(Write(capture, L"MuteControl", &one, {}), 0);
  EXPECT_EQ(Write(render, L"VirtualSurroundEffectControl", &one, {4, -1, 0}), 0);
  EXPECT_EQ(Read(capture, L"VolumeScalarControl", {-1}, &answer), 0);
  EXPECT_EQ(answer, L"0.37");
  EXPECT_EQ(Read(capture, L"MuteControl", {}, &answer), 0);
  EXPECT_EQ(answer, L"1");
  EXPECT_EQ(Read(render, L"MuteControl", {}, &answer), 1);                          // another device
  EXPECT_EQ(Read(capture, L"VolumeScalarControl", {1}, &answer), 1);                // another channel
  EXPECT_EQ(Read(ConfLibDeviceDesc{9, 1, 0, 1}, L"MuteControl", {}, &answer), -3);  // not listed
  std::vector<std::string> log = fake_.Log();
  // Three writes and six reads. Entry 0 is the read made before the first write, so the writes are
  // entries 1 to 3. A "-" in an entry means that no parameter block was passed.
  ASSERT_EQ(log.size(), 9u);
  EXPECT_EQ(log[1], "PropertyControl 2,2,1,0 VolumeScalarControl write 0.37 -1 -> 0");
  EXPECT_EQ(log[2], "PropertyControl 2,2,1,0 MuteControl write 1 - -> 0");
  EXPECT_EQ(log[3], "PropertyControl 3,1,0,1 VirtualSurroundEffectControl write 1 4,-1,0 -> 0");
  EXPECT_EQ(log[4], "PropertyControl 2,2,1,0 VolumeScalarControl read -1 -> 0 \"0.37\"");
}

TEST_F(FakeLibrary, ScriptedAnswersAndFailures) {
  // The number after a failing property is the result to return, and an optional second number is
  // how often: MuteControl fails once with 5, AAMuteControl fails with -7 on every read.
  ASSERT_EQ(fake_.Run("value 2 GetSupportFeature - 131072,0,0,0,9,0,3\n"
                      "fail write MuteControl 5 1\n"
                      "fail read AAMuteControl -7\n"
                      "fail init 3\n"),
            0);
  const ConfLibDeviceDesc capture{2, 2, CONFLIB_FLOW_CAPTURE, 0};
  const std::int32_t one = 1;
  std::wstring answer;
  EXPECT_EQ(api_.ConfLibInit(), 3);
  EXPECT_EQ(Read(capture, L"GetSupportFeature", {}, &answer), 0);
  EXPECT_EQ(answer, L"131072,0,0,0,9,0,3");
  EXPECT_EQ(Write(capture, L"MuteControl", &one, {}), 5);    // once
  EXPECT_EQ(Read(capture, L"MuteControl", {}, &answer), 1);  // the failed write stored nothing
  EXPECT_EQ(Write(capture, L"MuteControl", &one, {}), 0);
  // The scripted failure covers reads only, so this write succeeds, and the reads after it fail
  // although a value is stored.
  EXPECT_EQ(Write(capture, L"AAMuteControl", &one, {}), 0);
  EXPECT_EQ(Read(capture, L"AAMuteControl", {}, &answer), -7);
  EXPECT_EQ(Read(capture, L"AAMuteControl", {}, &answer), -7);  // every time
  // Run stops at the first line it can't understand and returns that line's number, here 2.
  EXPECT_EQ(fake_.Run("device capture 4 2 1\nnonsense\ndevice capture 5 2 1\n"), 2);
  uint32_t count = 0;
  api_.GetDeviceCount(CONFLIB_FLOW_CAPTURE, &count);
  // The two are device 2 from SetUp and device 4.
  EXPECT_EQ(count, 2u);  // the line before the bad one ran, the one after did not
}

}  // namespace
