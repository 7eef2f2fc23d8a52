// Where the update service is and which key signs what it serves. Both are
// values of the per-user registry store under "SOFTWARE\ZELMORA", so a
// deployment (or a test) can point the program at its own service.
#pragma once

#include <string>

// The service's base address, ending in "/api/" ("UpdateServiceBase"); the
// query goes to this followed by "updates". https by default.
std::wstring UpdateServiceBase();
// The PEM file of the Ed25519 public key that signs the service's files
// ("UpdatePublicKey"); by default "DefaultData/update_public_key.pem" beside
// the program.
std::wstring UpdatePublicKeyPath();

// The shipped default of the service address.
constexpr const wchar_t* kDefaultUpdateServiceBase = L"https://update.zelmora.example/api/";
