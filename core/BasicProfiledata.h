// The profile data of one device page: the device's section ("Device"[index])
// of the current profile file in memory, typed getters and setters per
// setting group, the light library and the saved custom light effects.
// Getters never fail: absent or mistyped values read as 0, a cleared flag or
// an empty list; a key a getter looked up and did not find stays in the
// section as null (saved so, as the files have always had it). Setters change
// only the section; Save writes it. Every
// operation holds the object's lock: the keyboard's light thread reads the
// light record while the UI thread edits the section.
#pragma once

#include <json/json.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/JsonFileHelper.h"
#include "core/JsonFileMemo.h"
#include "core/ProfiledataRecords.h"

// Longest lists taken from a file; longer ones are read up to here.
constexpr unsigned kMaxProfileKeys = 170;
constexpr unsigned kMaxProfileLeds = 170;
constexpr unsigned kMaxEffectSteps = 4096;

class CBasicProfiledata {
 public:
  CBasicProfiledata() = default;
  virtual ~CBasicProfiledata() = default;

  // Paths and index. An empty profile or default path is ignored.
  void SetProfilePath(const std::wstring& path);
  // No user file: loads give the defaults and nothing is written.
  void ClearProfilePath() {
    Hold hold(lock_);
    profile_path_.clear();
  }
  std::wstring GetProfilePath() const {
    Hold hold(lock_);
    return profile_path_;
  }
  void SetDefaultProfilePath(const std::wstring& path);
  std::wstring GetDefaultProfilePath() const {
    Hold hold(lock_);
    return default_path_;
  }
  void SetLightLibraryPath(const std::wstring& path) {
    Hold hold(lock_);
    light_library_path_ = path;
  }
  std::wstring GetLightLibraryPath() const {
    Hold hold(lock_);
    return light_library_path_;
  }
  // Negative or implausibly large indices are ignored.
  void SetDeviceIndex(int index);
  int GetDeviceIndex() const {
    Hold hold(lock_);
    return device_index_;
  }

  // Loads "Device"[index] of the file, seeding it from the default file when
  // it is missing (and writing the seeded file back). A present file that
  // cannot be read is first kept beside itself as "<name>.bak".
  Json::Value LoadSection(const std::wstring& path);
  Json::Value LoadSecondSection(const std::wstring& path);
  // Whether the last LoadSection found no section of the device in its file
  // (no file, or one that could not be read) and took the defaults.
  bool LastLoadSeeded() const {
    Hold hold(lock_);
    return seeded_;
  }
  // A copy of the section as it stands in memory.
  Json::Value Section() const {
    Hold hold(lock_);
    return section_;
  }

  // Each returns true when the file was handed to the writer, or already
  // held the same section (nothing is written then); false when the file may
  // not be replaced (unreadable, or damaged and not kept aside).
  virtual bool Save();
  virtual bool SaveSection(const Json::Value& value, const std::wstring& path);
  virtual bool SaveSecondTo(const std::wstring& path);
  virtual bool WriteDocument(const Json::Value& document, const std::wstring& path);

  // Read once per profile loaded (LoadSection): a light change does not go
  // to the disk again. A library another program changed is read again
  // after LightLibrariesChanged.
  Json::Value LoadLightLibrary(const std::wstring& path);
  static void LightLibrariesChanged();

  LightInfo GetLightInfo();
  void SetLightInfo(const LightInfo& info);
  AudioLightSettings GetAudioLightInfo();
  void SetAudioLightInfo(const AudioLightSettings& info);
  std::vector<LightInfo> GetLightList();
  // Steps of the saved effect the current light record's mode names in the
  // light library; looked up in the light library's folder.
  std::vector<LightEffectStep> GetCustomEffectSteps();

  std::vector<KeyAssignPair> GetKeyList();
  void SetKeyList(const std::vector<KeyAssignPair>& keys);
  std::vector<KeyAssignPair> GetSecondKeyList();
  void SetSecondKeyList(const std::vector<KeyAssignPair>& keys);

 protected:
  using Hold = std::lock_guard<std::recursive_mutex>;
  static std::vector<KeyAssignPair> ReadKeyList(Json::Value& section);
  static void WriteKeyList(Json::Value& section, const std::vector<KeyAssignPair>& keys);
  Json::Value LoadInto(Json::Value& target, const std::wstring& path, bool* seeded = nullptr);

  std::wstring profile_path_;
  std::wstring default_path_;
  LightInfo current_light_;
  Json::Value section_;
  CJsonFileHelper json_;
  // The profile file as last read or written: a save reads it only when
  // someone else changed it since.
  CJsonFileMemo file_;
  Json::Value second_section_;
  std::wstring light_library_path_;
  Json::Value light_library_;
  std::wstring light_library_loaded_;  // the path light_library_ was read from
  unsigned light_library_generation_ = 0;
  int device_index_ = 0;
  bool seeded_ = false;
  mutable std::recursive_mutex lock_;
};

// Fills step from one macro or recoil event ("Action", "Button", "Delay",
// "Type"); the delay is the number "Delay" starts with, as atoi reads it,
// packed as its low two bytes. Always true.
bool ParseMacroStep(const Json::Value& event, MacroStep& step);
// Fills records 0..count-1 of list from the array's elements (bounded by the
// list's size); a null or non-object element clears the record's present flag.
bool ReadLightListArray(const Json::Value& array, std::vector<LightInfo>& list, int count);
// A saved-effect "Guid" is a file name only when it is letters, digits, '_' and '-'.
bool IsValidEffectGuid(const std::string& guid);
