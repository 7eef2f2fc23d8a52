// The mouse's profile data: DPI stages with the active stage, pointer
// settings, the report-rate choice and the correction entries.
#pragma once

#include <vector>

#include "core/BasicProfiledata.h"

// Stages and correction entries taken from a file at most.
constexpr unsigned kMaxDpiStages = 16;
constexpr unsigned kMaxCorrectInfo = 64;

class CMouseProfiledata : public CBasicProfiledata {
 public:
  // Reads the section's stages into the stage list, which a read never
  // shortens: stage i replaces element i or is appended, later elements stay.
  // A section without "DPIStages" leaves the list and the active stage as
  // they were. The active stage is the stored number, unchecked: whoever
  // indexes a list with it bounds it there.
  std::vector<DpiStage> GetDpiStages();
  // Replaces the list and writes each stage into the stored ones; stored
  // stages past the list's end stay.
  void SetDpiStages(const std::vector<DpiStage>& stages);
  int GetActiveStage() const {
    Hold hold(lock_);
    return active_stage_;
  }
  void SetActiveStage(int stage);
  void SetSystemSettings(const MouseSystemSettings& s);
  MouseSystemSettings GetSystemSettings();
  std::vector<CorrectInfo> GetCorrectInfoList();

 private:
  std::vector<DpiStage> stages_;
  int active_stage_ = 0;
};
