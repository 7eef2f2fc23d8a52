// The fake configuration library for the headset tests: the binding loads it,
// the test scripts it and reads its call log.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/headset/HeadsetAudio.h"
#include "platform/shell/folders.h"
#include "sim/audio/FakeAudioControl.h"

inline std::string FakeAudioPath() {
  return platform::NativePath(platform::ProgramFolder()) + "/libzelmora-fakeaudio.so";
}

// The property calls of a log, without the list and count calls.
inline std::vector<std::string> PropertyCalls(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const std::string& line : log) {
    if (line.rfind("PropertyControl ", 0) == 0) out.push_back(line.substr(16));
  }
  return out;
}

class FakeAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fake_.ok()) << FakeAudioPath();
    binding_.SetMessageFunction([this](const std::wstring& text) { messages_.push_back(text); });
  }
  // Resets the fake to the script's devices and values, with an empty log.
  void Script(const std::string& script) { ASSERT_EQ(fake_.Run("reset\n" + script), 0) << script; }
  std::vector<std::string> Calls() const { return PropertyCalls(fake_.Log()); }

  FakeAudio fake_{FakeAudioPath()};
  CConfLibBinding binding_{FakeAudioPath()};
  std::vector<std::wstring> messages_;
};
