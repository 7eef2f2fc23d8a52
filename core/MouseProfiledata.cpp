#include "core/MouseProfiledata.h"

#include <algorithm>

#include "core/ProfiledataJson.h"
#include "core/TextHelpers.h"

using namespace profjson;

namespace {
const char* const kPointerKeys[5] = {"DoubleClickTime", "MouseSpeed", "PointerPrecision", "ScorllPage",
                                     "WheelScorlllinse"};
}

std::vector<DpiStage> CMouseProfiledata::GetDpiStages() {
  Hold hold(lock_);
  stages_.clear();
  active_stage_ = 0;
  const Json::Value* dpi = Get(section_, "DPIStages");
  if (!dpi) return stages_;
  const Json::Value* list = Get(*dpi, "StageDPIs");
  const unsigned n = std::min(Size(list), kMaxDpiStages);
  for (unsigned i = 0; i < n; ++i) {
    DpiStage s;
    if (const Json::Value* e = At(*list, i)) {
      s.enabled = Byte(*e, "StageActive");
      s.xy = Byte(*e, "StageXY");
      s.dpiX = Word(*e, "StageDPIX");
      s.dpiY = Word(*e, "StageDPIY");
      s.red = Byte(*e, "StageColorR");
      s.green = Byte(*e, "StageColorG");
      s.blue = Byte(*e, "StageColorB");
    }
    stages_.push_back(s);
  }
  const long long active = Int(*dpi, "StageActive");
  active_stage_ = n ? static_cast<int>(std::clamp<long long>(active, 0, n - 1)) : 0;
  return stages_;
}

void CMouseProfiledata::SetDpiStages(const std::vector<DpiStage>& stages) {
  Hold hold(lock_);
  stages_ = stages;
  Json::Value list(Json::arrayValue);
  for (const DpiStage& s : stages) {
    Json::Value e(Json::objectValue);
    e["StageActive"] = s.enabled;
    e["StageXY"] = s.xy;
    e["StageDPIX"] = s.dpiX;
    e["StageDPIY"] = s.dpiY;
    e["StageColorR"] = s.red;
    e["StageColorG"] = s.green;
    e["StageColorB"] = s.blue;
    list.append(e);
  }
  Member(Member(section_, "DPIStages"), "StageDPIs") = list;
}

void CMouseProfiledata::SetActiveStage(int stage) {
  Hold hold(lock_);
  const int last = stages_.empty() ? static_cast<int>(kMaxDpiStages) - 1 : static_cast<int>(stages_.size()) - 1;
  active_stage_ = std::clamp(stage, 0, last);
  Member(Member(section_, "DPIStages"), "StageActive") = active_stage_;
}

void CMouseProfiledata::SetSystemSettings(const MouseSystemSettings& s) {
  Hold hold(lock_);
  const std::uint16_t v[5] = {s.doubleClickTime, s.mouseSpeed, s.pointerPrecision, s.scrollPage, s.wheelScrollLines};
  Json::Value& stages = Member(section_, "SystemStages");
  for (int i = 0; i < 5; ++i) Member(stages, kPointerKeys[i]) = v[i];
  Member(Member(section_, "ReportStages"), "StageActive") = s.reportRate;
}

MouseSystemSettings CMouseProfiledata::GetSystemSettings() {
  Hold hold(lock_);
  MouseSystemSettings s;
  const Json::Value* st = Get(section_, "SystemStages");
  if (!st) return s;
  std::uint16_t* v[5] = {&s.doubleClickTime, &s.mouseSpeed, &s.pointerPrecision, &s.scrollPage, &s.wheelScrollLines};
  for (int i = 0; i < 5; ++i) *v[i] = Word(*st, kPointerKeys[i]);
  if (const Json::Value* report = Get(section_, "ReportStages")) s.reportRate = Word(*report, "StageActive");
  return s;
}

std::vector<CorrectInfo> CMouseProfiledata::GetCorrectInfoList() {
  Hold hold(lock_);
  std::vector<CorrectInfo> out;
  const Json::Value* list = Get(section_, "CorrectInfo");
  const unsigned n = std::min(Size(list), kMaxCorrectInfo);
  for (unsigned i = 0; i < n; ++i) {
    CorrectInfo c;
    if (const Json::Value* e = At(*list, i)) {
      c.pixThresh = Byte(*e, "CorrectPixThresh");
      c.minSq = Byte(*e, "CorrectMinSq");
      c.select = Byte(*e, "CorrectSelect");
      c.name = Utf8ToDuiString(Text(Get(*e, "CorrectName")));
    }
    out.push_back(c);
  }
  return out;
}
