// What the update tests share: private data, configuration and temporary
// folders per test, the service stand-in with the program's settings
// pointing at it, and the skin for the window tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "dui/UIlib.h"
#include "platform/http/transfer.h"
#include "platform/shell/registry.h"
#include "sim/updatesvc/UpdateService.h"
#include "tests/support/temp_dir.h"
#include "update/UpdateClasses.h"

namespace updatetest {

inline void SetRegistryText(const wchar_t* keyPath, const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

inline std::wstring W(const std::string& s) { return platform::FromUtf8(s); }

// Every test gets its own data, configuration and temporary folders.
class UpdateTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"data", "config", "tmp"}) std::filesystem::create_directories(root.file(sub));
    data_ = std::make_unique<ScopedEnv>("XDG_DATA_HOME", root.file("data"));
    config_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", root.file("config"));
    tmp_ = std::make_unique<ScopedEnv>("TMPDIR", root.file("tmp"));
    ASSERT_TRUE(service.Start());
    ASSERT_TRUE(updatesvc::WriteTextFile(root.file("key.pem"), service.Key().PublicKeyPem()));
    PointAt(service);
    SetRegistryText(L"SOFTWARE\\ZELMORA", L"UpdatePublicKey", W(root.file("key.pem")));
  }
  void TearDown() override { platform::http::testing::SetCaFile(""); }
  // The program's service setting names this stand-in.
  void PointAt(const updatesvc::UpdateService& s) {
    SetRegistryText(L"SOFTWARE\\ZELMORA", L"UpdateServiceBase", W(s.ApiBase()));
  }
  std::string Tmp() const { return root.file("tmp"); }

  TempDir root;
  updatesvc::UpdateService service;

 private:
  std::unique_ptr<ScopedEnv> data_, config_, tmp_;
};

// The program's skin and English texts, as start-up loads them.
inline void LoadSkin() {
  using namespace DuiLib;
  static bool done = false;
  if (done) return;
  done = true;
  CPaintManagerUI::SetResourceType(1);
  CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + L"skin\\").GetData());
  CResourceManager::GetInstance()->LoadResource(L"res.xml", nullptr);
  CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
  RegisterUpdateClasses();
}

}  // namespace updatetest
