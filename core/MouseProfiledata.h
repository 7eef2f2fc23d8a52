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
  // The stage list and active stage of the loaded section: a section without
  // stages gives an empty list and stage 0, so nothing carries over from the
  // previous profile. The active stage is clamped to the stages read.
  std::vector<DpiStage> GetDpiStages();
  // Replaces the list and the stored stages (a shorter list shortens them).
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
