// The headset's profile data: audio panel values, equaliser preset rows and
// the user's custom equalisers with their names.
#pragma once

#include <vector>

#include "core/BasicProfiledata.h"

constexpr int kEqBandCount = 10;
constexpr int kEqTypeCustom = 13;
// Custom equalisers kept per profile; higher indices are ignored.
constexpr int kMaxCustomEq = 64;

class CHs6533Profiledata : public CBasicProfiledata {
 public:
  void SetHeadsetSettings(const HeadsetSettings& s);
  HeadsetSettings GetHeadsetSettings();
  // Preset row of an equaliser type: 0 and unknown types use row 1, 1-12 their
  // own row, 13 (custom) none.
  void SetEqBandValues(int eqType, const std::vector<int>& values);
  std::vector<int> GetEqBandValues(int eqType);
  void SetCustomEqNames(const std::vector<DuiLib::CDuiString>& names);
  std::vector<DuiLib::CDuiString> GetCustomEqNames();
  // A negative index or one from kMaxCustomEq on reads as ten zeros and writes nothing.
  void SetCustomEqBandValues(int index, const std::vector<int>& values);
  std::vector<int> GetCustomEqBandValues(int index);
  // Removes row index; the later rows move down by one. Nothing when it is absent.
  void RemoveCustomEqBandValues(int index);
};
