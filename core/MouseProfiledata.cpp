/*
 * Moves mouse settings between the JSON section and plain structs, with each method holding the
 * lock for its whole run. Reads also change the section, because keys they miss are left there as
 * null. The stage list and active stage are kept in members as well: the setters update member and
 * section together, while GetDpiStages refreshes the members from the section. After a new section
 * is loaded, GetDpiStages must therefore run before GetActiveStage can return its number.
 */
#include "core/MouseProfiledata.h"

#include <algorithm>

#include "core/ProfiledataJson.h"
#include "core/TextHelpers.h"

using namespace profjson;

namespace {
// These are the keys of the stored document, so respelling one would lose the values already saved
// under it. Their order must match the value arrays in SetSystemSettings and GetSystemSettings.
const char* const kPointerKeys[5] = {"DoubleClickTime", "MouseSpeed", "PointerPrecision", "ScorllPage",
                                     "WheelScorlllinse"};
constexpr std::initializer_list<const char*> kStageKeys = {"StageActive", "StageXY",     "StageDPIX",  "StageDPIY",
                                                           "StageColorR", "StageColorG", "StageColorB"};
}  // namespace

std::vector<DpiStage> CMouseProfiledata::GetDpiStages() {
  Hold hold(lock_);
  // A section without stages leaves what the previous profile left.
  Json::Value* dpi = Look(section_, "DPIStages");
  if (!dpi) return stages_;
  active_stage_ = Int32(Get(*dpi, "StageActive"));
  Json::Value* list = Look(*dpi, "StageDPIs");
  // Get does not add a missing key, so the null is left here, after the value has been read as 0.
  LeaveNulls(*dpi, {"StageActive"});
  const unsigned n = std::min(Size(list), kMaxDpiStages);
  for (unsigned i = 0; i < n; ++i) {
    // A null element still yields a default stage, which keeps later stages at their own index.
    DpiStage s;
    if (const Json::Value* e = At(*list, i)) {
      // Byte keeps the low 8 bits, so a stored 300 reads as 44. This StageActive is the stage's
      // own switch; the one beside StageDPIs is the active stage's number.
      s.enabled = Byte(*e, "StageActive");
      s.xy = Byte(*e, "StageXY");
      s.dpiX = Word(*e, "StageDPIX");
      s.dpiY = Word(*e, "StageDPIY");
      s.red = Byte(*e, "StageColorR");
      s.green = Byte(*e, "StageColorG");
      s.blue = Byte(*e, "StageColorB");
      LeaveNulls((*list)[i], kStageKeys);
    }
    // Merged: a file with fewer stages keeps the earlier ones past its end.
    if (i < stages_.size()) stages_[i] = s;
    else stages_.push_back(s);
  }
  return stages_;
}

void CMouseProfiledata::SetDpiStages(const std::vector<DpiStage>& stages) {
  Hold hold(lock_);
  stages_ = stages;
  Json::Value& list = Member(Member(section_, "DPIStages"), "StageDPIs");
  for (size_t i = 0; i < stages.size(); ++i) {
    Json::Value* e = Element(list, static_cast<long long>(i));
    // Element refuses an index past kMaxWriteIndex; stages from there on stay in stages_ but are
    // not written to the section.
    if (!e) break;
    const DpiStage& s = stages[i];
    // Stored stages past the list's end, and other members of each, stay.
    Member(*e, "StageActive") = s.enabled;
    Member(*e, "StageXY") = s.xy;
    Member(*e, "StageDPIX") = s.dpiX;
    Member(*e, "StageDPIY") = s.dpiY;
    Member(*e, "StageColorR") = s.red;
    Member(*e, "StageColorG") = s.green;
    Member(*e, "StageColorB") = s.blue;
  }
}

void CMouseProfiledata::SetActiveStage(int stage) {
  Hold hold(lock_);
  active_stage_ = stage;
  Member(Member(section_, "DPIStages"), "StageActive") = stage;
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
  Json::Value* st = Look(section_, "SystemStages");
  // Without SystemStages the struct's defaults are returned. Once it exists, a missing key
  // overwrites its default with 0.
  if (!st) return s;
  std::uint16_t* v[5] = {&s.doubleClickTime, &s.mouseSpeed, &s.pointerPrecision, &s.scrollPage, &s.wheelScrollLines};
  for (int i = 0; i < 5; ++i) {
    *v[i] = Word(*st, kPointerKeys[i]);
    LeaveNulls(*st, {kPointerKeys[i]});
  }
  if (Json::Value* report = Look(section_, "ReportStages")) {
    s.reportRate = Word(*report, "StageActive");
    LeaveNulls(*report, {"StageActive"});
  }
  return s;
}

std::vector<CorrectInfo> CMouseProfiledata::GetCorrectInfoList() {
  Hold hold(lock_);
  std::vector<CorrectInfo> out;
  Json::Value* list = Look(section_, "CorrectInfo");
  const unsigned n = std::min(Size(list), kMaxCorrectInfo);
  for (unsigned i = 0; i < n; ++i) {
    CorrectInfo c;
    if (const Json::Value* e = At(*list, i)) {
      c.pixThresh = Byte(*e, "CorrectPixThresh");
      c.minSq = Byte(*e, "CorrectMinSq");
      c.select = Byte(*e, "CorrectSelect");
      c.name = Utf8ToDuiString(Text(Get(*e, "CorrectName")));
      LeaveNulls((*list)[i], {"CorrectPixThresh", "CorrectMinSq", "CorrectSelect", "CorrectName"});
    }
    // Null elements are added as default entries, so positions in the result match those in the
    // file.
    out.push_back(c);
  }
  return out;
}
