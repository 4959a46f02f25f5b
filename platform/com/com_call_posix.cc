// What com_call.h needs of the look-alike: its BSTRs and names hold the program's own UTF-8, so
// nothing is converted; it has no error objects, so a vtable call's failure is told by its
// HRESULT alone.
#include <new>
#include <string>
#include <string_view>

#include "platform/com/com_call.h"

namespace com {

OleText ToOleText(std::string_view utf8) { return OleText(utf8); }

std::string FromOleText(const OLECHAR* text, size_t length) {
  return text == nullptr ? std::string() : std::string(text, length);
}

BSTR AllocBstr(std::string_view utf8) {
  BSTR b = SysAllocStringLen(utf8.data(), static_cast<UINT>(utf8.size()));
  if (b == nullptr) throw std::bad_alloc();
  return b;
}

void RecordErrorInfo(const base::Error& /*error*/) noexcept {}

}  // namespace com
