// The plug-in manager's class registry: factories registered and
// unregistered, classes found by UID and by category, instances made through
// the factory that offers the class; and the library's hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qel/hash.h"
#include "qel/plugins.h"
#include "qel/system.h"
#include "qel/text.h"
#include "utf8teststring.h"

namespace {

using QEL::UID;

using testfakes::Utf8TestString;

// What the test factory makes: answers IUnknown and kInstanceInterface.
class TestInstance final : public QEL::IUnknown {
 public:
  static constexpr UID kInstanceInterface = QEL::makeUID(0x0D1C2B3A, 0x1111, 0x4222, 0x8333, 0x444455556666);

  // The counter belongs to the factory and is held by reference, so the factory must outlive its
  // instances; it lets a test see whether an instance was really destroyed.
  explicit TestInstance(int& alive) : alive_(alive) { ++alive_; }

  QEL::tresult queryInterface(const UID& interfaceId, void** obj) override {
    if (interfaceId == QEL::kIUnknownUID || interfaceId == kInstanceInterface) {
      // The caller gets a reference of its own with the pointer and has to release it.
      retain();
      *obj = this;
      return QEL::kResultOk;
    }
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return ++count_; }
  uint32_t release() override {
    if (--count_ == 0) {
      --alive_;
      delete this;
      // The object is gone after the delete, so the zero is returned as a literal and not read
      // from count_.
      return 0;
    }
    return count_;
  }

 private:
  // The first reference belongs to whoever calls new, here createInstance().
  uint32_t count_ = 1;
  int& alive_;
};

struct OfferedClass {
  UID classId;
  const char* category;
  const char* name;
};

class TestFactory final : public QEL::IClassFactory {
 public:
  // Each class adds two strings, its category and then its name, so class i has them at 2 * i and
  // 2 * i + 1. With two classes, the category of class 1 is at index 2 and its name at index 3.
  explicit TestFactory(std::vector<OfferedClass> classes) : classes_(std::move(classes)) {
    for (const OfferedClass& offered : classes_) {
      strings_.push_back(new Utf8TestString(offered.category));
      strings_.push_back(new Utf8TestString(offered.name));
    }
  }
  ~TestFactory() {
    for (Utf8TestString* text : strings_) {
      // The strings are deleted whatever their counts say, so a factory must be unregistered
      // before it is destroyed; otherwise a description in the manager would keep pointers to
      // deleted strings.
      delete text;
    }
  }
  // A copy would hold the same raw string pointers, and both destructors would delete them.
  TestFactory(const TestFactory&) = delete;
  TestFactory& operator=(const TestFactory&) = delete;

  QEL::tresult queryInterface(const UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return ++count; }
  // Reaching zero deletes nothing, since the tests own their factories as fixture members or
  // locals; the count is only there to be checked.
  uint32_t release() override { return --count; }

  QEL::tresult createInstance(const UID& classId, const UID& interfaceId, void** obj) override {
    ++createCalls;
    *obj = nullptr;
    // The hook runs before the class is looked up and before anything is allocated, so a throw
    // leaves no instance behind and alive stays unchanged.
    if (throwOnCreate) {
      throwOnCreate();
    }
    const bool known = std::any_of(classes_.begin(), classes_.end(),
                                 [&](const OfferedClass& each) { return each.classId == classId; });
    if (!known) {
      return QEL::kClassNotRegistered;
    }
    auto* made = new TestInstance(alive);
    // The new instance starts with one reference. If the query succeeds it has two, and the
    // release below leaves one for the caller; if it fails, that release drops the count to zero
    // and destroys the instance.
    const QEL::tresult result = made->queryInterface(interfaceId, obj);
    made->release();
    return result;
  }
  void getVersion(QEL::PlugInVersionRecord&) const override {}
  int countClasses() const override { return static_cast<int>(classes_.size()); }
  bool getClassDescription(QEL::PlugInClassRecord& description, int index) const override {
    // The sign is checked first because the index is cast to size_t below, where a negative value
    // would become a huge one.
    if (index < 0 || index >= countClasses()) {
      return false;
    }
    description.kind = 2;
    description.classId = classes_[static_cast<size_t>(index)].classId;
    // The record gets plain pointers without a retain for the receiver, so the manager has to take
    // its own references if it keeps them. The fields not set here stay as the manager prepared
    // them.
    description.category = strings_[static_cast<size_t>(index) * 2];
    description.name = strings_[static_cast<size_t>(index) * 2 + 1];
    return true;
  }
  bool getClassAttributes(QEL::IAttributeList& attributes, const UID& classId) override {
    // Every question is recorded, the refused ones too, so a test can tell a factory that said no
    // from one that was never asked.
    attributesAsked.push_back({&attributes, classId});
    return knowsAttributes;
  }

  // Gives access to the very string object handed out in descriptions, so that a test can watch
  // its reference count.
  Utf8TestString& categoryString(int index) { return *strings_[static_cast<size_t>(index) * 2]; }

  uint32_t count = 1;
  int createCalls = 0;
  int alive = 0;
  bool knowsAttributes = false;
  std::function<void()> throwOnCreate;
  std::vector<std::pair<const QEL::IAttributeList*, UID>> attributesAsked;

 private:
  std::vector<OfferedClass> classes_;
  std::vector<Utf8TestString*> strings_;
};

constexpr UID kClassA = QEL::makeUID(0xA0000001, 0, 0x4000, 0x8000, 1);
constexpr UID kClassB = QEL::makeUID(0xB0000002, 0, 0x4000, 0x8000, 2);
constexpr UID kClassC = QEL::makeUID(0xC0000003, 0, 0x4000, 0x8000, 3);
constexpr UID kUnknownClass = QEL::makeUID(0xDEAD0000, 0, 0x4000, 0x8000, 4);

std::string textOf(QEL::IStringObject* text) {
  char buffer[256];
  // The buffer is fixed at 256 bytes including the terminator, which is ample for the short names
  // used here; keep it in mind when adding longer ones.
  text->writeBytes(QEL::kEncodingUtf8, buffer, sizeof buffer, 0);
  return buffer;
}

// The class names of a category's list, read the way its users walk it.
std::vector<std::string> namesIn(const char* category) {
  std::vector<std::string> names;
  QEL::IPlugInClassList* list = QELGetPlugInManager()->getClassesOfCategory(category);
  // The null check covers a category without a list, so an unknown category reads as no names
  // whether the manager returns null or an empty list.
  for (int index = 0; list != nullptr && index < list->count(); ++index) {
    names.push_back(textOf(list->getClass(index)->getName()));
  }
  return names;
}

// The manager is process-wide: every test unregisters what it registered.
class PlugInManagerTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT as well, and before the fixture's factories are destroyed.
  // Unregistering one that is not registered only returns kResultFalse, so both can be passed
  // whatever the test did.
  void TearDown() override {
    for (TestFactory* factory : {&devices, &components}) {
      manager->unregisterClassFactory(factory);
    }
  }

  QEL::IPlugInManager* manager = QELGetPlugInManager();
  // The "Component" category is spread over both factories on purpose: its list has to join Beta
  // from this one with Gamma from the other.
  TestFactory devices{{{kClassA, "Device", "Alpha"}, {kClassB, "Component", "Beta"}}};
  TestFactory components{{{kClassC, "Component", "Gamma"}}};
};

TEST_F(PlugInManagerTest, FindsClassesOfACategoryAcrossFactoriesInRegistrationOrder) {
  ASSERT_EQ(manager->registerClassFactory(&devices), QEL::kResultOk);
  ASSERT_EQ(manager->registerClassFactory(&components), QEL::kResultOk);
  EXPECT_EQ(devices.count, 2u) << "the manager holds a reference";

  // Alpha is registered before Beta but belongs to another category, so filtering must skip it and
  // still keep the order of the rest.
  EXPECT_EQ(namesIn("Component"), (std::vector<std::string>{"Beta", "Gamma"}));
  EXPECT_EQ(namesIn("Device"), (std::vector<std::string>{"Alpha"}));
  EXPECT_TRUE(namesIn("Nothing").empty());
  EXPECT_TRUE(namesIn("component").empty()) << "categories compare exactly";

  QEL::IPlugInClassDescription* gamma = manager->getClassDescription(kClassC);
  ASSERT_NE(gamma, nullptr);
  EXPECT_EQ(gamma->getClassID(), kClassC);
  EXPECT_EQ(textOf(gamma->getCategory()), "Component");
  EXPECT_EQ(textOf(gamma->getName()), "Gamma");
  ASSERT_NE(gamma->getSubCategory(), nullptr) << "a string the factory left out reads as empty";
  EXPECT_TRUE(gamma->getSubCategory()->isEmpty());
  EXPECT_EQ(manager->getClassDescription(kUnknownClass), nullptr);
}

TEST_F(PlugInManagerTest, CreatesThroughTheFactoryThatOffersTheClass) {
  ASSERT_EQ(manager->registerClassFactory(&devices), QEL::kResultOk);
  ASSERT_EQ(manager->registerClassFactory(&components), QEL::kResultOk);

  void* made = nullptr;
  ASSERT_EQ(manager->createInstance(kClassC, TestInstance::kInstanceInterface, &made), QEL::kResultOk);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(components.createCalls, 1);
  // The manager must go straight to the factory that offers the class; trying each one in turn
  // would raise this count too.
  EXPECT_EQ(devices.createCalls, 0);
  EXPECT_EQ(components.alive, 1);
  // A result of 0 shows that neither the factory nor the manager kept a reference to the instance.
  EXPECT_EQ(static_cast<QEL::IUnknown*>(made)->release(), 0u) << "the caller holds the one reference";
  EXPECT_EQ(components.alive, 0);
}

TEST_F(PlugInManagerTest, FailedCreationLeavesNoPointer) {
  ASSERT_EQ(manager->registerClassFactory(&devices), QEL::kResultOk);
  // TestInstance answers only IUnknown and its own interface, so this UID makes the query fail
  // after the instance has been made.
  const UID unansweredInterface = QEL::makeUID(0x12345678, 0, 0x4000, 0x8000, 9);

  struct Case {
    const char* label;
    UID classId;
    UID interfaceId;
    QEL::tresult expected;
  };
  for (const Case& c : {Case{"unknown class", kUnknownClass, TestInstance::kInstanceInterface, QEL::kClassNotRegistered},
                        Case{"interface not answered", kClassA, unansweredInterface, QEL::kNoInterface}}) {
    SCOPED_TRACE(c.label);
    // Any non-null address will do here; it shows that a failed creation overwrites the caller's
    // pointer instead of leaving it alone.
    void* made = &devices;
    EXPECT_EQ(manager->createInstance(c.classId, c.interfaceId, &made), c.expected);
    EXPECT_EQ(made, nullptr);
  }
  EXPECT_EQ(devices.alive, 0) << "the refused instance was released";
  EXPECT_EQ(manager->createInstance(kClassA, TestInstance::kInstanceInterface, nullptr), QEL::kInvalidArgument);
}

// Whatever a plug-in's factory throws stays on this side and is told, an
// exception whose text is missing among it.
TEST_F(PlugInManagerTest, AFactoryThatThrowsFailsTheCreationAndIsTold) {
  // Overrides what() to return null, which a handler must check before it treats the result as
  // text.
  struct Textless final : std::exception {
    const char* what() const noexcept override { return nullptr; }
  };
  struct Case {
    const char* label;
    std::function<void()> thrower;
    const char* told;
  };
  const Case cases[] = {
      {"an exception", [] { throw std::runtime_error("no memory for it"); }, "it threw \"no memory for it\""},
      {"not an exception", [] { throw 7; }, "an exception of unknown type"},
      {"an exception without a text", [] { throw Textless(); }, "it threw an exception without a text"},
  };
  ASSERT_EQ(manager->registerClassFactory(&devices), QEL::kResultOk);
  std::string told;
  // The lambda captures nothing so that it can convert to a plain function pointer; the string to
  // append to travels through the context argument.
  QELSetDebugOutputFunction([](void* context, const char* text) { static_cast<std::string*>(context)->append(text); },
                            &told);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Output from the previous case is dropped, otherwise its message could satisfy the search for
    // this one.
    told.clear();
    devices.throwOnCreate = c.thrower;
    void* made = &devices;
    EXPECT_EQ(manager->createInstance(kClassA, TestInstance::kInstanceInterface, &made), QEL::kResultFailed);
    EXPECT_EQ(made, nullptr);
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
  }
  // The output function must be taken out before told goes out of scope, because its context
  // points to that string.
  QELSetDebugOutputFunction(nullptr, nullptr);
  devices.throwOnCreate = nullptr;
}

TEST_F(PlugInManagerTest, UnregisterRemovesTheFactorysClassesAndReleasesIt) {
  ASSERT_EQ(manager->registerClassFactory(&devices), QEL::kResultOk);
  ASSERT_EQ(manager->registerClassFactory(&components), QEL::kResultOk);
  QEL::IPlugInClassList* list = manager->getClassesOfCategory("Component");
  // Index 1 is Beta, whose category string is "Component". The count includes the string's own
  // first reference, so the test compares before and after instead of expecting a fixed number.
  const uint32_t categoryReferences = devices.categoryString(1).count;

  ASSERT_EQ(manager->unregisterClassFactory(&devices), QEL::kResultOk);
  EXPECT_EQ(devices.count, 1u);
  EXPECT_EQ(devices.categoryString(1).count, categoryReferences - 1) << "the description let go of its strings";
  EXPECT_EQ(manager->getClassDescription(kClassA), nullptr);
  EXPECT_EQ(manager->getClassDescription(kClassB), nullptr);
  // The list is read through the pointer fetched before the factory went away, so it has to stay
  // valid and shrink from two classes to one.
  EXPECT_EQ(list->count(), 1) << "the list handed out earlier follows the change";
  EXPECT_EQ(namesIn("Component"), (std::vector<std::string>{"Gamma"}));
  EXPECT_TRUE(namesIn("Device").empty());

  void* made = &devices;
  EXPECT_EQ(manager->createInstance(kClassA, TestInstance::kInstanceInterface, &made), QEL::kClassNotRegistered);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(manager->unregisterClassFactory(&devices), QEL::kResultFalse) << "a second unregister finds nothing";
}

TEST_F(PlugInManagerTest, RefusesBadRegistrations) {
  EXPECT_EQ(manager->registerClassFactory(nullptr), QEL::kInvalidArgument);
  EXPECT_EQ(manager->unregisterClassFactory(nullptr), QEL::kInvalidArgument);
  // This factory was never registered, which is an ordinary "not found" and not an invalid
  // argument as null is.
  EXPECT_EQ(manager->unregisterClassFactory(&devices), QEL::kResultFalse);
  EXPECT_EQ(manager->getClassesOfCategory(nullptr), nullptr);

  ASSERT_EQ(manager->registerClassFactory(&devices), QEL::kResultOk);
  EXPECT_EQ(manager->registerClassFactory(&devices), QEL::kResultFalse);
  EXPECT_EQ(devices.count, 2u) << "the second registration took no reference";
  EXPECT_EQ(namesIn("Device").size(), 1u) << "and listed nothing twice";
}

TEST_F(PlugInManagerTest, AClassOfferedTwiceStaysWithTheFirstFactory) {
  // The rival offers the same UID and category under another name, so the name tells which
  // factory's description won.
  TestFactory rival{{{kClassA, "Device", "Rival"}}};
  ASSERT_EQ(manager->registerClassFactory(&devices), QEL::kResultOk);
  // Registering the rival still succeeds although its only class is already taken; the clash
  // affects the class and not the factory.
  ASSERT_EQ(manager->registerClassFactory(&rival), QEL::kResultOk);

  EXPECT_EQ(textOf(manager->getClassDescription(kClassA)->getName()), "Alpha");
  EXPECT_EQ(namesIn("Device"), (std::vector<std::string>{"Alpha"}));
  void* made = nullptr;
  ASSERT_EQ(manager->createInstance(kClassA, TestInstance::kInstanceInterface, &made), QEL::kResultOk);
  static_cast<QEL::IUnknown*>(made)->release();
  EXPECT_EQ(rival.createCalls, 0);

  // The rival is a local, so it must be unregistered before the test ends. Its removal must go by
  // factory and not by class UID alone, or it would take away Alpha, which shares the UID.
  ASSERT_EQ(manager->unregisterClassFactory(&rival), QEL::kResultOk);
  EXPECT_NE(manager->getClassDescription(kClassA), nullptr) << "unregistering the rival leaves the first class";
}

TEST_F(PlugInManagerTest, ADescriptionLeadsToItsFactoryAndItsClassAttributes) {
  ASSERT_EQ(manager->registerClassFactory(&devices), QEL::kResultOk);
  QEL::IPlugInClassDescription* beta = manager->getClassDescription(kClassB);
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(beta->getClassFactory(), &devices);

  // The list is the caller's; the description only hands it on, so any
  // address stands for one here.
  int list = 0;
  auto& attributes = *reinterpret_cast<QEL::IAttributeList*>(&list);
  // The factory is asked and says no, which makes the first entry in attributesAsked; the call
  // after knowsAttributes is set makes the second, checked below at index 1.
  EXPECT_FALSE(beta->getClassAttributes(attributes));
  devices.knowsAttributes = true;
  EXPECT_TRUE(beta->getClassAttributes(attributes));
  ASSERT_EQ(devices.attributesAsked.size(), 2u);
  EXPECT_EQ(devices.attributesAsked[1].first, &attributes);
  EXPECT_EQ(devices.attributesAsked[1].second, kClassB) << "asked for the described class";

  // This reference keeps the description alive when the manager drops its own on unregistering.
  beta->retain();
  ASSERT_EQ(manager->unregisterClassFactory(&devices), QEL::kResultOk);
  EXPECT_EQ(beta->getClassFactory(), nullptr) << "a description kept past its factory";
  EXPECT_FALSE(beta->getClassAttributes(attributes));
  // The number is still 2, so the detached description answered false by itself without calling
  // the factory it had lost.
  EXPECT_EQ(devices.attributesAsked.size(), 2u);
  beta->release();
}

TEST(QELHash, MatchesMurmurHash3Reference) {
  struct Case {
    // A std::string carries its length, which the case of four zero bytes needs: read as a C
    // string it would be empty.
    std::string bytes;
    uint32_t seed;
    uint32_t expected;
  };
  // MurmurHash3 takes four bytes at a time and handles the rest apart. The strings of 1, 2 and 3
  // letters have only a rest, "abcd" is exactly one block, and the 43 bytes of the fox sentence
  // make ten blocks and a rest of 3.
  const Case cases[] = {
      {"", 0, 0},
      {"", 1, 0x514E28B7},
      {"", 0xFFFFFFFF, 0x81F16F39},
      {std::string(4, '\0'), 0, 0x2362F9DE},
      {"a", 0x9747B28C, 0x7FA09EA6},
      {"ab", 0x9747B28C, 0x74875592},
      {"abc", 0x9747B28C, 0xC84A62DD},
      {"abcd", 0x9747B28C, 0xF0478627},
      {"aaaa", 0x9747B28C, 0x5A97808A},
      {"Hello, world!", 0x9747B28C, 0x24884CBA},
      {"The quick brown fox jumps over the lazy dog", 0x9747B28C, 0x2FA826CD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.bytes + "\"");
    EXPECT_EQ(QELHash(c.bytes.data(), c.bytes.size(), c.seed), c.expected);
  }
}

TEST(QELHash, ReadsUnalignedDataAndTreatsNullAsNoBytes) {
  alignas(8) char buffer[64] = {};
  const char text[] = "The quick brown fox jumps over the lazy dog";
  // The buffer is aligned to 8, so an offset of 3 puts every four-byte block at an unaligned
  // address. The terminator is left out, which makes 43 bytes, and the hash must equal the one in
  // the table above.
  std::memcpy(buffer + 3, text, sizeof text - 1);
  EXPECT_EQ(QELHash(buffer + 3, sizeof text - 1, 0x9747B28C), 0x2FA826CDu);
  // A null pointer overrides the length: the 16 is ignored and the result is that of no bytes with
  // the same seed.
  EXPECT_EQ(QELHash(nullptr, 16, 1), QELHash("", 0, 1));
}

}  // namespace
