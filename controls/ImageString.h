// Image descriptions as skins write them: a bare image name, or key='value'
// pairs separated by single spaces ("file='a.png' source='0,0,10,10'").
#pragma once

#include "dui/UIString.h"
#include "platform/win32.h"

namespace DuiLib {

struct ImageDrawRecord {
  CDuiString name;
  CDuiString resType;
  RECT dest{};
  RECT source{};
  RECT corner{};
  DWORD mask = 0;
  int fade = 255;
  bool hole = false;
  bool tiledX = false;
  bool tiledY = false;
  bool hsl = false;
};

// The record of a description, then of a modifier whose pairs win. Parsing of
// one text stops at the first malformed pair; the pairs before it count.
ImageDrawRecord ParseImageString(const wchar_t* description, const wchar_t* modifier = nullptr);

// "file='<name>' source='l,t,r,b'" for a window of a picture.
CDuiString SourceWindowDescription(const CDuiString& file, const RECT& window);

// Destination of a record inside an item rectangle: the record's offsets,
// when any is set, place it relative to the item's top-left and never past
// its right or bottom.
RECT PlaceDestination(const RECT& item, const RECT& offsets);

}  // namespace DuiLib
