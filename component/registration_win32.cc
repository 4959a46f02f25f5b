#include "component/registration_win32.h"

#include <string>
#include <vector>

#include "base/wide_text.h"
#include "component/ids.h"
#include "platform/com/registry_file.h"

namespace component {

namespace {

// The type library's platform, as the system registers it.
#ifdef _WIN64
constexpr SYSKIND kSysKind = SYS_WIN64;
#else
constexpr SYSKIND kSysKind = SYS_WIN32;
#endif

struct Entry {
  std::wstring key;   // under HKEY_CLASSES_ROOT
  std::wstring name;  // empty: the key's default value
  std::wstring value;
};

std::wstring Wide(const std::string& utf8) { return base::WideFromUtf8(utf8); }

std::wstring ClassKey() { return L"CLSID\\" + Wide(com::GuidText(kClsidMox)); }
std::wstring ProgIdKey() { return Wide(kProgId); }

std::vector<Entry> ClassEntries(const std::wstring& library) {
  const std::wstring clsid = ClassKey();
  return {
      {ProgIdKey() + L"\\CLSID", L"", Wide(com::GuidText(kClsidMox))},
      {clsid, L"", Wide(kClassName)},
      {clsid + L"\\InprocServer32", L"", library},
      {clsid + L"\\InprocServer32", L"ThreadingModel", Wide(kThreadingModel)},
      {clsid + L"\\ProgID", L"", Wide(kProgId)},
      {clsid + L"\\TypeLib", L"", Wide(com::GuidText(kLibId))},
  };
}

HRESULT FromWin32(LSTATUS status) {
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

HRESULT Write(const Entry& entry) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, entry.key.c_str(), 0, nullptr, 0,
                                   KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return FromWin32(status);
  const auto bytes = static_cast<DWORD>((entry.value.size() + 1) * sizeof(wchar_t));
  status = RegSetValueExW(key, entry.name.empty() ? nullptr : entry.name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(entry.value.c_str()), bytes);
  RegCloseKey(key);
  return FromWin32(status);
}

// Deletes the key and all below it; one that is not there is no failure.
HRESULT DeleteTree(const std::wstring& key) {
  const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  return status == ERROR_FILE_NOT_FOUND ? S_OK : FromWin32(status);
}

HRESULT RemoveClass() {
  const HRESULT progid = DeleteTree(ProgIdKey());
  const HRESULT clsid = DeleteTree(ClassKey());
  return FAILED(progid) ? progid : clsid;
}

bool TypeLibRegistered() {
  const std::wstring key = L"TypeLib\\" + Wide(com::GuidText(kLibId)) + L"\\1.0";
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(handle);
  return true;
}

}  // namespace

com::HRESULT RegisterInRegistry(const std::string& library_path) {
  std::wstring library;
  try {
    library = Wide(library_path);
    for (const Entry& entry : ClassEntries(library)) {
      const HRESULT hr = Write(entry);
      if (FAILED(hr)) {
        RemoveClass();
        return hr;
      }
    }
  } catch (...) {  // no memory, or a path that is no text
    RemoveClass();
    return SELFREG_E_CLASS;
  }
  ITypeLib* typelib = nullptr;
  const HRESULT hr = LoadTypeLibEx(library.c_str(), REGKIND_REGISTER, &typelib);
  if (typelib != nullptr) typelib->Release();
  if (FAILED(hr)) {
    RemoveClass();
    return hr;
  }
  return S_OK;
}

com::HRESULT UnregisterFromRegistry() {
  HRESULT hr = S_OK;
  try {
    hr = RemoveClass();
  } catch (...) {
    hr = SELFREG_E_CLASS;
  }
  // A type library that is not registered has nothing to remove (the system would call that an
  // invalid argument).
  if (!TypeLibRegistered()) return hr;
  const HRESULT typelib = UnRegisterTypeLib(kLibId, 1, 0, LOCALE_NEUTRAL, kSysKind);
  return FAILED(hr) ? hr : typelib;
}

}  // namespace component
