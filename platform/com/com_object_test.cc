/*
 * Checks the reference counting and interface lookup of Object in both lifetimes, and the name
 * search of FindMemberIds. Two small classes stand in for real objects: one reports its own
 * destruction through a flag, the other is a class factory whose count may return to zero without
 * ending it. The name search is called directly on a table, with no object involved.
 */
#include "platform/com/com_object.h"

#include <gtest/gtest.h>

#include <string>

namespace com {
namespace {

constexpr IID kOther = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

class Counted final : public DispatchObject {
 public:
  explicit Counted(bool* ended) : DispatchObject({"Run"}), ended_(ended) {}
  ~Counted() override { *ended_ = true; }

 protected:
  Variant Dispatch(size_t, WORD, std::vector<Variant>&) override { return {}; }

 private:
  // Points to a flag outside the object, so that the test can still read it after the last Release
  // has deleted the object.
  bool* ended_;
};

TEST(ObjectTest, AHeapObjectEndsAtItsLastReleaseAndAnswersItsInterfacesOnly) {
  bool ended = false;
  auto* object = new Counted(&ended);
  void* as = nullptr;
  EXPECT_EQ(object->QueryInterface(IID_IDispatch, &as), S_OK);
  EXPECT_EQ(as, static_cast<IDispatch*>(object));
  EXPECT_EQ(object->QueryInterface(IID_IUnknown, &as), S_OK);
  EXPECT_EQ(object->QueryInterface(kOther, &as), E_NOINTERFACE);
  EXPECT_EQ(as, nullptr);
  EXPECT_EQ(object->QueryInterface(IID_IDispatch, nullptr), E_POINTER);
  // The count is 3 here: one from new and one from each of the two successful queries. The failed
  // queries add none, so the releases give 2, 1 and 0.
  EXPECT_EQ(object->Release(), 2u);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_FALSE(ended);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_TRUE(ended);
}

class Factory final : public Object<IClassFactory, Lifetime::kStatic> {
 public:
  HRESULT CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT LockServer(int) override { return S_OK; }

 protected:
  bool Answers(REFIID riid) const override { return riid == IID_IClassFactory; }
};

// A client that gives back more than it took must not make the object look unheld while another
// client holds it, nor keep it looking held for ever.
TEST(ObjectTest, AStaticObjectOnlyCountsItsClients) {
  static Factory factory;
  EXPECT_FALSE(factory.Held());
  void* as = nullptr;
  EXPECT_EQ(factory.QueryInterface(IID_IClassFactory, &as), S_OK);
  EXPECT_TRUE(factory.Held());
  EXPECT_EQ(factory.Release(), 0u);
  // The count is already 0, so Release leaves it there. Had it wrapped round, the AddRef below
  // would bring it to 0 and Held() would be false.
  EXPECT_EQ(factory.Release(), 0u);
  EXPECT_FALSE(factory.Held());
  factory.AddRef();
  EXPECT_TRUE(factory.Held());
  EXPECT_EQ(factory.Release(), 0u);
  EXPECT_FALSE(factory.Held());
}

TEST(FindMemberIds, FindsTheFirstNameOnlyWithoutRegardToCase) {
  constexpr Member kMembers[] = {{"Write", 7}, {"End", 9}};
  const struct {
    std::vector<std::string> names;
    HRESULT result;
    std::vector<DISPID> ids;
  } cases[] = {
      {{"write"}, S_OK, {7}},
      {{"END"}, S_OK, {9}},
      {{"Writ"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
      {{"Write", "End"}, DISP_E_UNKNOWNNAME, {7, DISPID_UNKNOWN}},  // no named arguments
  };
  for (const auto& c : cases) {
    std::vector<OleText> names;
    for (const std::string& name : c.names) names.push_back(ToOleText(name));
    // Pointers are taken only once names is complete, because a growing vector may move its
    // strings and their characters.
    std::vector<LPOLESTR> pointers(names.size());
    for (size_t i = 0; i < names.size(); ++i) pointers[i] = names[i].data();
    // Starts at 0, so a DISPID_UNKNOWN found afterwards must have been written by the call.
    std::vector<DISPID> ids(names.size(), 0);
    EXPECT_EQ(FindMemberIds(kMembers, pointers.data(), static_cast<UINT>(names.size()), ids.data()),
              c.result)
        << c.names[0];
    EXPECT_EQ(ids, c.ids) << c.names[0];
  }
  DISPID id = 0;
  EXPECT_EQ(FindMemberIds(kMembers, nullptr, 1, &id), E_POINTER);
}

}  // namespace
}  // namespace com
