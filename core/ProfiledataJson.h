// Typed reads and writes on profile documents that never throw: a value of
// the wrong type counts as absent, an index outside an array as absent, and a
// write through a member of the wrong type replaces it by an object or array.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace profjson {

// Largest array index a write may create; keeps a hostile or mistaken index
// from growing a document by millions of null entries.
constexpr int kMaxWriteIndex = 4095;

// The member of an object, or nullptr (not an object, key absent, or null).
const Json::Value* Get(const Json::Value& v, const char* key);
// Element i of an array, or nullptr (not an array, i outside it, or null).
const Json::Value* At(const Json::Value& v, long long index);
// Number of elements of an array, 0 for anything else.
unsigned Size(const Json::Value* v);
inline unsigned Size(const Json::Value& v) { return Size(&v); }

// Integer value: a JSON number (truncated) or true as 1; anything else 0.
long long Int(const Json::Value* v);
inline long long Int(const Json::Value& v, const char* key) { return Int(Get(v, key)); }
inline std::uint8_t Byte(const Json::Value& v, const char* key) { return static_cast<std::uint8_t>(Int(v, key)); }
inline std::uint16_t Word(const Json::Value& v, const char* key) { return static_cast<std::uint16_t>(Int(v, key)); }
std::int32_t Int32(const Json::Value* v);  // clamped into the 32-bit range
// true or any non-zero number.
bool Flag(const Json::Value* v);
inline std::uint8_t FlagByte(const Json::Value& v, const char* key) { return Flag(Get(v, key)) ? 1 : 0; }
// Text of a string value, empty for anything else.
std::string Text(const Json::Value* v);

// Reads of the profile section: a member that a getter looks up and does not
// find stays in the object as null, and a later save writes it so; values of
// another type are left as they are. Look gives the member (nullptr when it
// is absent, null, or v is no object); LeaveNulls adds the absent keys.
Json::Value* Look(Json::Value& v, const char* key);
void LeaveNulls(Json::Value& v, std::initializer_list<const char*> keys);

// Writable member of v (v becomes an object when it is not one).
Json::Value& Member(Json::Value& v, const char* key);
// Writable element of v (v becomes an array when it is not one); nullptr for
// an index below 0 or past kMaxWriteIndex.
Json::Value* Element(Json::Value& v, long long index);

}  // namespace profjson
