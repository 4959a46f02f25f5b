// The component's fixed identity: the GUIDs of its type library, class and interface, its names,
// and the dispatch identifiers of the five operations. The values never change from build to
// build: registrations and pages depend on them.
#ifndef KAVRO_COMPONENT_IDS_H_
#define KAVRO_COMPONENT_IDS_H_

#include "platform/com/com.h"

namespace component {

// {6FF70D99-A1D1-4FD8-A511-41EF031CA356}: type library zelt 1.0.
constexpr com::GUID kLibId = {
    0x6FF70D99, 0xA1D1, 0x4FD8, {0xA5, 0x11, 0x41, 0xEF, 0x03, 0x1C, 0xA3, 0x56}};
// {8C6F07B8-01F6-45F1-A2C5-E780E3CAA3FE}: class mox.
constexpr com::CLSID kClsidMox = {
    0x8C6F07B8, 0x01F6, 0x45F1, {0xA2, 0xC5, 0xE7, 0x80, 0xE3, 0xCA, 0xA3, 0xFE}};
// {F4C2F3FF-5291-4E79-8819-1F669FDF1E86}: dual interface _mox.
constexpr com::IID kIidMox = {
    0xF4C2F3FF, 0x5291, 0x4E79, {0x88, 0x19, 0x1F, 0x66, 0x9F, 0xDF, 0x1E, 0x86}};

inline constexpr char kLibName[] = "zelt";
inline constexpr char kLibVersion[] = "1.0";
inline constexpr char kClassName[] = "mox";
inline constexpr char kInterfaceName[] = "_mox";
inline constexpr char kProgId[] = "zelt.mox";
inline constexpr char kThreadingModel[] = "Apartment";

enum MoxDispId : com::DISPID {
  kDispOnStartPage = 0x60030000,
  kDispOnEndPage = 0x60030001,
  kDispRealPlay = 0x60030002,
  kDispDownload = 0x60030003,
  kDispMediaPlay = 0x60030004,
};

}  // namespace component

#endif  // KAVRO_COMPONENT_IDS_H_
