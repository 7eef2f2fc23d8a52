// The binding to the audio chip's configuration library, against the fake.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/text.h"
#include "tests/support/FakeAudioFixture.h"

namespace {

// An accepted answer has at least seven fields, and the three words come from the first, fifth and
// seventh: "131072,1,2,3,9,5,3" gives 131072, 9 and 3.
TEST(HeadsetAudioText, FeatureAnswers) {
  struct Case {
    const wchar_t* answer;
    bool ok;
    std::int32_t w0, w1, w2;
  };
  // A number may have blanks and a sign before it and ends at the first character that is no
  // digit, so " -5x" is -5 and "x9" is 0. Values beyond 32 bits stop at the nearest limit.
  const Case cases[] = {
      {L"131072,1,2,3,9,5,3", true, 131072, 9, 3},
      {L"131072,1,2,3,9,5", false, 0, 0, 0},          // six fields
      {L"131072,,1,2,3,9,,5,3", true, 131072, 9, 3},  // consecutive separators count as one
      {L" -5x,0,0,0, 7 ,0,+8", true, -5, 7, 8},
      {L"abc,0,0,0,x9,0,-", true, 0, 0, 0},  // no digits
      {L"99999999999,0,0,0,0,0,-99999999999", true, 2147483647, 0, -2147483647 - 1},
      {L"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting from zeros shows whether a rejected answer left anything behind: the six-field case
    // must not leave its 131072 in w[0].
    std::int32_t w[3] = {0, 0, 0};
    EXPECT_EQ(ParseSupportFeatures(c.answer, w), c.ok) << platform::ToUtf8(c.answer);
    EXPECT_EQ(w[0], c.w0) << platform::ToUtf8(c.answer);
    EXPECT_EQ(w[1], c.w1) << platform::ToUtf8(c.answer);
    EXPECT_EQ(w[2], c.w2) << platform::ToUtf8(c.answer);
  }
}

// Reading stops where the number ends, so "-1.25dB" gives -1.25. The words "inf" and "nan", which
// the C library's strtod takes as numbers, count as no number and give 0.
TEST(HeadsetAudioText, LevelsParseWithAPointWhateverTheLocale) {
  EXPECT_DOUBLE_EQ(ParseDecimalFraction(L"0.37"), 0.37);
  EXPECT_DOUBLE_EQ(ParseDecimalFraction(L" +0.5"), 0.5);
  EXPECT_DOUBLE_EQ(ParseDecimalFraction(L"-1.25dB"), -1.25);
  EXPECT_DOUBLE_EQ(ParseDecimalFraction(L"inf"), 0.0);
  EXPECT_DOUBLE_EQ(ParseDecimalFraction(L"nan"), 0.0);
  EXPECT_DOUBLE_EQ(ParseDecimalFraction(L"x"), 0.0);
  EXPECT_EQ(SplitString(L",a,,b,", L","), (std::vector<std::wstring>{L"a", L"b"}));
}

using HeadsetAudioBinding = FakeAudioTest;

TEST_F(HeadsetAudioBinding, RenderByTypePriorityAndStateCaptureByTypeAlone) {
  struct Case {
    const char* devices;
    int render, capture;  // chosen ids, 0: none
  };
  // A device line gives id, type and state, in that order. For render, state must be 1, and a type
  // 2 device is not taken even when active. For capture, type 2 is taken in state 0 or 5, while an
  // active type 3 is passed over.
  const Case cases[] = {
      // Type 1 beats two of type 12, wherever it stands.
      {"device render 5 12 1\ndevice render 6 12 1\ndevice render 7 1 1\ndevice capture 9 2 0\n", 7, 9},
      // A type 1 that is not active is passed over.
      {"device render 5 1 0\ndevice render 6 7 1\ndevice capture 9 3 1\ndevice capture 8 2 1\n", 6, 8},
      {"device render 5 4 1\ndevice render 6 7 0\n", 5, 0},
      {"device render 5 4 0\ndevice render 6 2 1\ndevice capture 9 2 5\n", 0, 9},
  };
  for (const Case& c : cases) {
    // Each case gets its own binding, so a device chosen in the case before cannot pass for this
    // one's choice.
    CConfLibBinding binding(FakeAudioPath());
    Script(c.devices);
    ASSERT_TRUE(binding.Start());
    binding.CreateDeviceList();
    binding.SelectAudioDevices();
    EXPECT_EQ(binding.Render().descriptor.id, c.render) << c.devices;
    EXPECT_EQ(binding.Capture().descriptor.id, c.capture) << c.devices;
    EXPECT_EQ(binding.Render().Chosen(), c.render != 0) << c.devices;
  }
}

// Selecting the devices also asks each one for its features. The render device's six fields are
// too few, so its words stay 0 and one message is sent, while the capture device's answer is kept.
TEST_F(HeadsetAudioBinding, FeaturesOfBothDevicesAndTheShortAnswerMessage) {
  Script(
      "device render 1 1 1\ndevice capture 2 2 1\n"
      "value 2 GetSupportFeature - 131072,0,0,0,9,0,3\n"
      "value 1 GetSupportFeature - 1,2,3,4,5,6\n");
  ASSERT_TRUE(binding_.Start());
  binding_.CreateDeviceList();
  binding_.SelectAudioDevices();
  EXPECT_EQ(binding_.Capture().features[0], 131072);
  EXPECT_EQ(binding_.Capture().features[1], 9);
  EXPECT_EQ(binding_.Capture().features[2], 3);
  EXPECT_EQ(binding_.Render().features[0], 0);
  EXPECT_EQ(messages_, (std::vector<std::wstring>{L"UpdateAPOAvailable failed!"}));
  // The capture device is asked before the render device. The third number of each entry is 1 for
  // capture and 0 for render.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "2,2,1,1 GetSupportFeature read - -> 0 \"131072,0,0,0,9,0,3\"",
                         "1,1,0,1 GetSupportFeature read - -> 0 \"1,2,3,4,5,6\"",
                     }));
}

// A non-zero result from the library's init, here 4, only sends a message: Start still returns
// true, and devices can be listed and chosen.
TEST_F(HeadsetAudioBinding, AFailedInitIsToldAndTheStartGoesOn) {
  Script("fail init 4\ndevice render 1 1 1\n");
  EXPECT_TRUE(binding_.Start());
  EXPECT_EQ(messages_, (std::vector<std::wstring>{L"ConfLibInit called failed!"}));
  EXPECT_EQ(binding_.CreateDeviceList(), 1u);
  binding_.SelectAudioDevices();
  EXPECT_TRUE(binding_.Render().Chosen());
  EXPECT_TRUE(binding_.Start());  // once only
  // The second Start must not reach the library again: one init entry in the log and still one
  // message.
  const std::vector<std::string> log = fake_.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "ConfLibInit -> 4"), 1);
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(HeadsetAudioBinding, NoLibraryNoCall) {
  CConfLibBinding missing(platform::NativePath(platform::ProgramFolder()) + "/SDK/none/libosConfLib.so");
  Script("device render 1 1 1\n");
  EXPECT_FALSE(missing.Start());
  EXPECT_EQ(missing.CreateDeviceList(), 0u);
  ConfLibDevice device;
  // The descriptor is filled in by hand so that the calls below are refused for want of a library
  // and not for want of a device.
  device.descriptor = {1, 1, 0, 1};
  unsigned char value[CONFLIB_BUFFER_BYTES], param[CONFLIB_BUFFER_BYTES];
  std::wstring answer;
  EXPECT_NE(missing.WriteInt(device, L"MuteControl", 1, ConfLibParam::None(), value, param), 0);
  EXPECT_NE(missing.Read(device, L"MuteControl", ConfLibParam::None(), value, param, &answer), 0);
  // The fake's log stays empty, so neither the failed start nor the two refused calls reached a
  // library.
  EXPECT_TRUE(fake_.Log().empty());
}

TEST_F(HeadsetAudioBinding, NoCallWithoutAChosenDeviceAndAnswersAreCutAtTheBuffer) {
  Script("device render 1 1 1\nunterminated 1 Probe - 7\nvalue 1 Short - 42\n");
  ASSERT_TRUE(binding_.Start());
  unsigned char value[CONFLIB_BUFFER_BYTES], param[CONFLIB_BUFFER_BYTES];
  std::wstring answer;
  // Start alone chooses nothing: until the list is made and a device selected, Read returns an
  // error without calling the library.
  EXPECT_NE(binding_.Read(binding_.Render(), L"Short", ConfLibParam::None(), value, param, &answer), 0);
  EXPECT_TRUE(Calls().empty());  // nothing chosen yet
  binding_.CreateDeviceList();
  binding_.SelectAudioDevices();
  EXPECT_EQ(binding_.Read(binding_.Render(), L"Probe", ConfLibParam::None(), value, param, &answer), 0);
  // The scripted answer has no terminator, so reading must end at the buffer's size. One place is
  // kept for the terminator, which leaves CONFLIB_BUFFER_WCHARS - 1 characters.
  EXPECT_EQ(answer, std::wstring(CONFLIB_BUFFER_WCHARS - 1, L'7'));
  // The same buffer still held a full run of 7s, so an answer of exactly "42" shows that nothing
  // of the longer one is left over.
  EXPECT_EQ(binding_.Read(binding_.Render(), L"Short", ConfLibParam::None(), value, param, &answer), 0);
  EXPECT_EQ(answer, L"42");
}

}  // namespace
