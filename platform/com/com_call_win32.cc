// What com_call.h needs of the system's COM: BSTRs and names are UTF-16 (the program's text is
// UTF-8), and a vtable call's failure leaves the thread an error object (IErrorInfo) with the
// error's description, which the system's Invoke hands its caller as EXCEPINFO.
#include <new>
#include <string>
#include <string_view>

#include "base/wide_text.h"
#include "platform/com/com_call.h"

// The toolchain's import libraries leave out IDispatchEx's identifier, which its header declares.
extern "C" const IID IID_IDispatchEx = {
    0xA6EF9860, 0xC720, 0x11D0, {0x93, 0x37, 0x00, 0xA0, 0xC9, 0x0D, 0xCA, 0xA9}};

namespace com {

OleText ToOleText(std::string_view utf8) { return base::WideFromUtf8(utf8); }

std::string FromOleText(const OLECHAR* text, size_t length) {
  return text == nullptr ? std::string() : base::Utf8FromWide(std::wstring_view(text, length));
}

BSTR AllocBstr(std::string_view utf8) {
  const std::wstring wide = base::WideFromUtf8(utf8);
  BSTR b = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (b == nullptr) throw std::bad_alloc();
  return b;
}

void RecordErrorInfo(const base::Error& error) noexcept {
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create)) || create == nullptr) return;
  std::wstring description;
  try {
    description = base::WideFromUtf8(error.description());
  } catch (...) {  // a description that is no text, or no memory left for it
    description = L"error";
  }
  create->SetDescription(description.data());
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) &&
      info != nullptr) {
    SetErrorInfo(0, info);
    info->Release();
  }
  create->Release();
}

}  // namespace com
