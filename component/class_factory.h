// The class object of mox: the one factory DllGetClassObject hands out.
#ifndef KAVRO_COMPONENT_CLASS_FACTORY_H_
#define KAVRO_COMPONENT_CLASS_FACTORY_H_

#include "platform/com/com.h"

namespace component {

// The factory lives as long as the library; its reference count tells whether a client holds it.
// Safe from any thread.
com::IClassFactory* MoxClassFactory();

// DllGetClassObject's work: the factory for kClsidMox, asked for by IID_IUnknown or
// IID_IClassFactory.
com::HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** object);

// DllCanUnloadNow's work: S_OK when no object, no server lock and no reference to the factory is
// held, S_FALSE otherwise. A Release or LockServer(FALSE) more than was taken counts for nothing.
com::HRESULT CanUnloadNow();

}  // namespace component

#endif  // KAVRO_COMPONENT_CLASS_FACTORY_H_
