/*
 * Wraps JsonCpp so that type and range are checked before a value is touched. Get and At only look
 * and give nullptr for what is unusable, which the converters turn into 0, false or empty text.
 * Look, Member and Element work on the live document and can add to it.
 */
#include "core/ProfiledataJson.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace profjson {

const Json::Value* Get(const Json::Value& v, const char* key) {
  if (!v.isObject()) return nullptr;
  // find does not insert a missing key, so a plain read leaves the document unchanged.
  const Json::Value* m = v.find(key, key + std::strlen(key));
  return (m && !m->isNull()) ? m : nullptr;
}

const Json::Value* At(const Json::Value& v, long long index) {
  if (!v.isArray() || index < 0 || index >= static_cast<long long>(v.size())) return nullptr;
  const Json::Value& e = v[static_cast<Json::ArrayIndex>(index)];
  return e.isNull() ? nullptr : &e;
}

unsigned Size(const Json::Value* v) { return (v && v->isArray()) ? v->size() : 0; }

long long Int(const Json::Value* v) {
  if (!v) return 0;
  switch (v->type()) {
    case Json::intValue:
      return v->asInt64();
    case Json::uintValue:
      return static_cast<long long>(v->asUInt64());
    case Json::realValue: {
      const double d = v->asDouble();
      // Converting a double outside the 64-bit range is undefined, so the limits sit just inside
      // 2^63, about 9.22e18.
      if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return 0;
      return static_cast<long long>(d);
    }
    case Json::booleanValue:
      return v->asBool() ? 1 : 0;
    default:
      return 0;
  }
}

std::int32_t Int32(const Json::Value* v) {
  const long long n = Int(v);
  if (n > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (n < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(n);
}

bool Flag(const Json::Value* v) {
  if (!v) return false;
  switch (v->type()) {
    case Json::booleanValue:
      return v->asBool();
    case Json::intValue:
    case Json::uintValue:
      return Int(v) != 0;
    case Json::realValue:
      // NaN compares unequal to 0.0 and would count as true without the second test.
      return v->asDouble() != 0.0 && !std::isnan(v->asDouble());
    default:
      return false;
  }
}

std::string Text(const Json::Value* v) { return (v && v->isString()) ? v->asString() : std::string(); }

Json::Value* Look(Json::Value& v, const char* key) {
  if (!v.isObject()) return nullptr;
  // The non-const operator[] inserts a missing key as null; LeaveNulls calls Look just for this
  // effect.
  Json::Value& m = v[key];
  return m.isNull() ? nullptr : &m;
}

void LeaveNulls(Json::Value& v, std::initializer_list<const char*> keys) {
  for (const char* key : keys) Look(v, key);
}

Json::Value& Member(Json::Value& v, const char* key) {
  if (!v.isObject()) v = Json::Value(Json::objectValue);
  return v[key];
}

Json::Value* Element(Json::Value& v, long long index) {
  if (index < 0 || index > kMaxWriteIndex) return nullptr;
  if (!v.isArray()) v = Json::Value(Json::arrayValue);
  // Writing past the end grows the array: index 5 in an array of two makes its size 6, and the gap
  // reads as null.
  return &v[static_cast<Json::ArrayIndex>(index)];
}

}  // namespace profjson
