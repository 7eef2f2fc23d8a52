// The per-user registry store: HKEY_CURRENT_USER keys and their values, kept
// as one JSON file, ConfigFolder()/ZELMORA/registry.json. Key paths and value
// names compare without regard to case, in the file too ("UpdateServiceBase"
// written by hand is found); a key or value already there is written under its
// stored spelling, a new one in lower case. A missing key fails RegOpenKeyExW; a missing value in
// an existing key fails RegQueryValueExW; both with ERROR_FILE_NOT_FOUND.
// The store is read once and kept; it is read again only when the file
// changes. Keys and values of the wrong shape read as missing, and a store
// that cannot be read whole (or is larger than 1 MiB) is kept as a .bak file
// before anything is written over it.
#pragma once

#include "platform/win32.h"

struct HKEY__;
using HKEY = HKEY__*;
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu
#define REG_OPTION_NON_VOLATILE 0u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

LONG RegOpenKeyExW(HKEY root, LPCWSTR sub_key, DWORD options, DWORD access, HKEY* out);
LONG RegCreateKeyExW(HKEY root, LPCWSTR sub_key, DWORD reserved, LPWSTR cls, DWORD options, DWORD access,
                     void* security, HKEY* out, DWORD* disposition);
// REG_SZ data is wide text with its terminator; sizes are in bytes as on Windows.
LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValueW(HKEY key, LPCWSTR name);
LONG RegCloseKey(HKEY key);
