#include "component/login_script.h"

#include "component/fun.h"
#include "platform/com/asp.h"

namespace component {

// The texts stop inside an open JavaScript string, which WriteLoginScript must complete and close.
std::string_view RedirectText(AddressPage page) {
  switch (page) {
    case AddressPage::kRealPlay:
      return "window.document.location.href='login1.asp?url=realplay.asp?id=";
    case AddressPage::kDownload:
      return "window.document.location.href='login1.asp?url=download?id=";
    case AddressPage::kMediaPlay:
      return "window.document.location.href='login1.asp?url=mediaplay.asp?id=";
  }
  return {};
}

void WriteLoginScript(AddressPage page, const std::string& id, const std::string& id1) {
  com::IDispatch* response = fun::Response();
  asp::Write(response, "<script language='javascript'>\r");
  asp::Write(response,
             "alert('您已经断开与服务器的连接，请重新登陆！如果您禁用了cookies，请开启！');\r");
  // For kRealPlay with id 5 and id1 7 the address ends in realplay.asp?id=5&id1=7 and the quote
  // opened by RedirectText is closed here.
  asp::Write(response, std::string(RedirectText(page)) + id + "&id1=" + id1 + "';\r");
  asp::Write(response, "</script>\r");
  asp::End(response);
}

}  // namespace component
