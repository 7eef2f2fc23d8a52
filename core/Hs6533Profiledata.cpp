/*
 * Keeps headset settings, preset equaliser rows and custom equalisers as JSON inside section_,
 * with lock_ held for the whole of each public call. Band values of both kinds go through WriteRow
 * and ReadRow; the callers choose the table and the row. Reading can change the section as well,
 * since ReadRow creates a missing row, so the getters need the lock as much as the setters. Custom
 * names and custom band rows sit in two separate tables, and nothing here keeps them in step.
 */
#include "core/Hs6533Profiledata.h"

#include <algorithm>

#include "core/ProfiledataJson.h"
#include "core/TextHelpers.h"

using namespace profjson;

namespace {

// The order must match the value arrays in SetHeadsetSettings and GetHeadsetSettings, which pair
// with these keys by position. The spellings are the stored keys: correcting one would leave
// values saved under the old key unread.
const char* const kHeadsetKeys[8] = {"MagicEnable", "MagicType",  "EqType",           "CustomEqSeletIndex",
                                     "MicInSelect", "MicInValue", "MicMoniterSelect", "MicMoniterValue"};

// Type 5 gives row 5, while 0 or 20 gives row 1. The -1 for the custom type makes WriteRow do
// nothing and GetEqBandValues return an empty vector.
int PresetRow(int eqType) {
  if (eqType == kEqTypeCustom) return -1;
  return (eqType >= 1 && eqType <= 12) ? eqType : 1;
}

void WriteRow(Json::Value& section, const char* table, int row, const std::vector<int>& values) {
  if (row < 0 || row >= kMaxCustomEq) return;
  Json::Value* r = Element(Member(section, table), row);
  // Extra values are dropped and missing ones leave their bands unwritten: four values set bands 0
  // to 3 only.
  const int n = std::min<int>(kEqBandCount, static_cast<int>(values.size()));
  for (int b = 0; b < n; ++b) Member(*Element(*r, b), "value") = values[b];
}

// A missing table or row reads as ten zeros and leaves the row in the
// section with band 0 stored as 0.
std::vector<int> ReadRow(Json::Value& section, const char* table, int row) {
  std::vector<int> values(kEqBandCount, 0);
  if (row < 0 || row >= kMaxCustomEq) return values;
  Json::Value* t = Look(section, table);
  const Json::Value* r = t ? At(*t, row) : nullptr;
  if (!r || !r->isArray()) {
    Json::Value* created = Element(Member(section, table), row);
    *created = Json::Value(Json::arrayValue);
    Member((*created)[0u], "value") = 0;
    return values;
  }
  Json::Value& stored = (*t)[row];
  for (int b = 0; b < kEqBandCount; ++b) {
    const Json::Value* band = At(*r, b);
    values[b] = band ? Int32(Get(*band, "value")) : 0;
    // The non-const stored[b] would append an entry for an index past the end, so it is used only
    // when the band was found.
    if (band) LeaveNulls(stored[b], {"value"});
  }
  return values;
}

}  // namespace

void CHs6533Profiledata::SetHeadsetSettings(const HeadsetSettings& s) {
  Hold hold(lock_);
  const std::int32_t v[8] = {s.magicEnable, s.magicType,  s.eqType,           s.customEqSelectIndex,
                             s.micInSelect, s.micInValue, s.micMonitorSelect, s.micMonitorValue};
  Json::Value& stages = Member(section_, "SystemSetStages");
  for (int i = 0; i < 8; ++i) Member(stages, kHeadsetKeys[i]) = v[i];
}

HeadsetSettings CHs6533Profiledata::GetHeadsetSettings() {
  Hold hold(lock_);
  HeadsetSettings s;
  Json::Value* st = Look(section_, "SystemSetStages");
  if (!st) return s;
  std::int32_t* v[8] = {&s.magicEnable, &s.magicType,  &s.eqType,           &s.customEqSelectIndex,
                        &s.micInSelect, &s.micInValue, &s.micMonitorSelect, &s.micMonitorValue};
  for (int i = 0; i < 8; ++i) {
    *v[i] = Int32(Get(*st, kHeadsetKeys[i]));
    LeaveNulls(*st, {kHeadsetKeys[i]});
  }
  return s;
}

void CHs6533Profiledata::SetEqBandValues(int eqType, const std::vector<int>& values) {
  Hold hold(lock_);
  WriteRow(section_, "EQHzValueInfo", PresetRow(eqType), values);
}

std::vector<int> CHs6533Profiledata::GetEqBandValues(int eqType) {
  Hold hold(lock_);
  const int row = PresetRow(eqType);
  if (row < 0) return {};
  return ReadRow(section_, "EQHzValueInfo", row);
}

void CHs6533Profiledata::SetCustomEqNames(const std::vector<DuiLib::CDuiString>& names) {
  Hold hold(lock_);
  if (names.empty()) {
    Member(section_, "CustomEQNameInfo") = Json::Value();
    return;
  }
  Json::Value list(Json::arrayValue);
  for (const auto& name : names) {
    Json::Value e(Json::objectValue);
    e["Name"] = WideToUtf8(name.GetData());
    list.append(e);
  }
  Member(section_, "CustomEQNameInfo") = list;
}

std::vector<DuiLib::CDuiString> CHs6533Profiledata::GetCustomEqNames() {
  Hold hold(lock_);
  std::vector<DuiLib::CDuiString> names;
  Json::Value* list = Look(section_, "CustomEQNameInfo");
  const unsigned n = std::min<unsigned>(Size(list), kMaxCustomEq);
  for (unsigned i = 0; i < n; ++i) {
    const Json::Value* e = At(*list, i);
    // When At finds no entry an empty name is added, so later names keep their index.
    names.push_back(Utf8ToDuiString(e ? Text(Get(*e, "Name")) : std::string()));
    LeaveNulls((*list)[i], {"Name"});
  }
  return names;
}

void CHs6533Profiledata::SetCustomEqBandValues(int index, const std::vector<int>& values) {
  Hold hold(lock_);
  WriteRow(section_, "CustomEQHzValueInfo", index, values);
}

std::vector<int> CHs6533Profiledata::GetCustomEqBandValues(int index) {
  Hold hold(lock_);
  return ReadRow(section_, "CustomEQHzValueInfo", index);
}

void CHs6533Profiledata::RemoveCustomEqBandValues(int index) {
  Hold hold(lock_);
  // isMember is asked first because section_[...] would add a missing key.
  if (!section_.isObject() || !section_.isMember("CustomEQHzValueInfo")) return;
  Json::Value& table = section_["CustomEQHzValueInfo"];
  if (!table.isArray() || index < 0 || static_cast<unsigned>(index) >= table.size()) return;
  Json::Value removed;
  // Only the band rows move down; a caller that matches names to rows by index must also store the
  // shortened name list.
  table.removeIndex(static_cast<Json::ArrayIndex>(index), &removed);
}
