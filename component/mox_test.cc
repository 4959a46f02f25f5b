#include "component/mox.h"

#include <gtest/gtest.h>

#include <memory>

#include "component/class_factory.h"
#include "component/fake_page.h"
#include "component/fun.h"
#include "component/ids.h"
#include "platform/com/com_call.h"

namespace component {
namespace {

com::Ptr<com::IDispatch> CreateMox() {
  com::Ptr<com::IClassFactory> factory;
  EXPECT_EQ(
      GetClassObject(kClsidMox, IID_IClassFactory, reinterpret_cast<void**>(factory.Receive())),
      S_OK);
  com::Ptr<com::IDispatch> object;
  EXPECT_EQ(
      factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(object.Receive())),
      S_OK);
  return object;
}

class MoxTest : public testing::Test {
 protected:
  // An object's death does not remove the thread's page binding, so it is cleared here.
  void TearDown() override { fun::UnbindPage(); }
};

TEST_F(MoxTest, NamesAreFoundWithoutRegardToCase) {
  auto object = CreateMox();
  struct Case {
    const char* name;
    com::DISPID id;
  } cases[] = {{"OnStartPage", 0x60030000},
               {"ONENDPAGE", 0x60030001},
               {"realplay", 0x60030002},
               {"Download", 0x60030003},
               {"MediaPlay", 0x60030004}};
  for (const Case& c : cases) {
    com::OleText name = com::ToOleText(c.name);
    com::LPOLESTR names[] = {name.data()};
    com::DISPID id = 0;
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
  }
  com::OleText unknown = com::ToOleText("play");
  com::LPOLESTR names[] = {unknown.data()};
  com::DISPID id = 0;
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST_F(MoxTest, AnswersItsThreeInterfacesOnly) {
  auto object = CreateMox();
  for (const com::IID* iid : {&IID_IUnknown, &IID_IDispatch, &kIidMox}) {
    void* p = nullptr;
    EXPECT_EQ(object->QueryInterface(*iid, &p), S_OK);
    static_cast<com::IUnknown*>(p)->Release();
  }
  void* p = &p;
  EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
}

TEST_F(MoxTest, FactoryKnowsOnlyItsClassAndTracksLiveObjects) {
  void* p = nullptr;
  EXPECT_EQ(GetClassObject(kIidMox, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(CanUnloadNow(), S_OK);
  {
    auto object = CreateMox();
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
  }
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

// A client that releases the factory, or a server lock, once more than it took must not make the
// library look unloadable while an object lives, nor stop it from ever looking so again.
TEST_F(MoxTest, ExtraReleasesNeverLetTheLibraryUnloadUnderALiveObject) {
  com::IClassFactory* factory = MoxClassFactory();
  {
    auto object = CreateMox();
    factory->Release();
    factory->Release();
    EXPECT_EQ(factory->LockServer(0), S_OK);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
  }
  EXPECT_EQ(CanUnloadNow(), S_OK);

  factory->AddRef();
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  factory->Release();
  EXPECT_EQ(factory->LockServer(1), S_OK);
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->LockServer(0), S_OK);
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST_F(MoxTest, OperationWithoutBindingFailsWithObjectNotSet) {
  auto object = CreateMox();
  try {
    com::CallMethod(object.get(), "realplay");
    FAIL() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kObjectNotSet);
    EXPECT_NE(e.description().find("not set"), std::string::npos);
  }
  // Through the vtable the same error comes back as its automation error.
  com::Ptr<_mox> dual;
  ASSERT_EQ(object->QueryInterface(kIidMox, reinterpret_cast<void**>(dual.Receive())), S_OK);
  com::VARIANT result;
  EXPECT_EQ(dual->download(&result), com::ScodeFromErrorNumber(base::kObjectNotSet));
}

TEST_F(MoxTest, PageLifecycleThroughInvoke) {
  auto state = std::make_shared<FakePageState>();
  auto context = MakeFakeContext(state);
  auto object = CreateMox();
  // The host passes the context by reference.
  com::IDispatch* raw = context.get();
  com::VARIANT byref;
  com::VariantInit(&byref);
  byref.vt = VT_BYREF | VT_DISPATCH;
  byref.ppdispVal = &raw;
  com::DISPPARAMS params{&byref, nullptr, 1, 0};
  com::EXCEPINFO excep{};
  ASSERT_EQ(object->Invoke(kDispOnStartPage, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &excep,
                           nullptr),
            S_OK);

  // No id: refused, empty result.
  com::Variant result = com::CallMethod(object.get(), "mediaplay");
  EXPECT_EQ(result.vt(), VT_EMPTY);
  EXPECT_EQ(state->Output(),
            "<script language='javascript'>\ralert('空的参数');\rwindow.close();\r</script>\r");

  com::CallMethod(object.get(), "OnEndPage");
  EXPECT_THROW(fun::Response(), base::Error);
  context.Reset();
  EXPECT_EQ(state.use_count(), 1);
}

TEST_F(MoxTest, WrongArgumentCountIsRefusedByInvoke) {
  auto object = CreateMox();
  com::DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(object->Invoke(kDispOnStartPage, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr,
                           nullptr),
            DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(
      object->Invoke(0x60030005, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
      DISP_E_MEMBERNOTFOUND);
}

}  // namespace
}  // namespace component
