#include "foundation/object/classfactory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/object/attributelist.h"
#include "foundation/object/object.h"
#include "foundation/text/localizedstring.h"
#include "foundation/base/ownedpointers.h"
#include "qel/system.h"

namespace QEL {
namespace {

constexpr UID kFirstClass = makeUID(0x16DD4367, 0x15E2, 0x40FC, 0x8E16, 0xAD7E5CE88600);
constexpr UID kSecondClass = makeUID(0xA07556CA, 0x0459, 0x430A, 0xA1AF, 0x37D0B6F5ED94);
constexpr UID kThirdClass = makeUID(0x21CFC1E2, 0x5BC8, 0x4344, 0x83A0, 0xCBA357DA7F15);
constexpr UID kUnknownClass = makeUID(0x760D44F3, 0xE76B, 0x4938, 0x9AFD, 0x9744CF09EDB2);
constexpr UID kUnansweredInterface = makeUID(0x5A5A5A5A, 0x1234, 0x4321, 0x8888, 0x123456789ABC);

// Converts to UTF-8 so that expectations compare text content and a failure prints readable
// strings.
std::string textOf(const String& text) { return MutableCString::fromString(text, kEncodingUtf8).str(); }

std::string textOf(IStringObject* text) { return textOf(String(text)); }

// With the defaults a class has no sub-category, which is the case where the factory has no folder
// to report.
ClassDescription describe(const UID& classId, const char* name, const char* category = "MetaClass",
                          const char* subCategory = "", const char* description = "") {
  ClassDescription result;
  result.classId = classId;
  result.name = String(name);
  result.category = String(category);
  result.subCategory = String(subCategory);
  result.description = String(description);
  return result;
}

// Opens the protected parts that subclasses use.
class TestFactory : public ClassFactory {
 public:
  using ClassFactory::addClass;
  using ClassFactory::delegate;
  using ClassFactory::reportFolder;
  using ClassFactory::reportLocalizedNames;
};

// An object that counts how many of its kind are alive; answers only IUnknown.
class Probe : public RefCounted {
 public:
  // Keeps a reference to the caller's counter, so the counter must outlive the probe.
  explicit Probe(int& counter) : alive(counter) { ++alive; }

 protected:
  // Protected like the base destructor, so a probe ends through release; a counter back at 0
  // therefore proves that the last reference was dropped.
  ~Probe() override { --alive; }

 private:
  int& alive;
};

// The counter arrives as the context pointer given to addClass. The new probe carries one
// reference, which passes to the caller.
IUnknown* makeProbe(const UID&, void* counter) { return new Probe(*static_cast<int*>(counter)); }

// Plays a create function that fails.
IUnknown* makeNothing(const UID&, void*) { return nullptr; }

// Records what a factory puts into it.
class RecordingAttributes final : public IAttributeList {
 public:
  // Refuses every interface, so a factory can use this object only through the IAttributeList
  // reference it was given.
  tresult queryInterface(const UID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  // Counts without ever deleting, because the tests keep these objects on the stack. They read the
  // count to see whether a factory holds or has dropped its reference.
  uint32_t retain() override { return ++count; }
  uint32_t release() override { return --count; }

  tresult createInstance(const UID&, const UID&, void** obj) override {
    *obj = nullptr;
    return kResultFailed;
  }
  bool isEmpty() const override { return texts.empty(); }
  int countAttributes() const override { return static_cast<int>(texts.size()); }
  bool getAttributeName(MutableCString&, int) const override { return false; }
  bool getAttributeValue(Variant&, int) const override { return false; }
  // Stores each value as text under its name, so a test can compare the whole map at once. A
  // second value for the same name replaces the first.
  bool setAttribute(const MutableCString& name, const Variant& value, int) override {
    String text;
    texts[name.str()] = textOf(value.toString(text));
    return true;
  }
  bool appendAttribute(const MutableCString&, const Variant&, int) override { return false; }
  bool getAttribute(Variant&, const MutableCString&) const override { return false; }
  bool queueAttribute(const MutableCString&, const Variant&, int) override { return false; }
  bool unqueueAttribute(const MutableCString&, Variant&) override { return false; }
  bool contains(const MutableCString&) const override { return false; }
  bool removeAttribute(const MutableCString&) override { return false; }
  void removeAll() override { texts.clear(); }
  void copyFrom(IAttributeList&) override {}
  // Notes only which list and filter were passed and copies nothing, so texts stays as it was and
  // the test checks the identity of the source.
  void addFrom(IAttributeList& other, IAttributeFilter* filter) override {
    addedFrom.push_back(&other);
    filters.push_back(filter);
  }

  std::map<std::string, std::string> texts;
  std::vector<IAttributeList*> addedFrom;
  std::vector<IAttributeFilter*> filters;
  // Starts at 1 for the test itself: one holder more makes it 2.
  uint32_t count = 1;
};

// Translates a fixed set of English texts.
class TestStringTable final : public IStringTable {
 public:
  tresult queryInterface(const UID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  // The count is fixed because the table lives on a test's stack and must not be deleted by a
  // release.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  // A missing entry still yields a string, the English text itself, and only the result code tells
  // the two cases apart. The key argument is ignored, so the English text alone selects the entry.
  tresult translate(IStringObject** translation, const char*, const char* english) const override {
    const auto found = translations.find(english);
    String text(found != translations.end() ? found->second.c_str() : english, kEncodingUtf8);
    // The local String gives up its reference on return; this extra one keeps the string object
    // alive and passes to the caller.
    text.object()->retain();
    *translation = text.object();
    return found != translations.end() ? kResultOk : kTranslationMissing;
  }
  tresult addEntries(const StringTableEntry*, int) override { return kResultFailed; }

  std::map<std::string, std::string> translations;
};

// Sets the application's string table for one test.
class StringTableScope {
 public:
  // Declare the scope after the table it sets: locals are destroyed in reverse order, so the
  // pointer is reset while the table still exists. The destructor sets null, not the previous
  // table, so scopes cannot be nested.
  explicit StringTableScope(IStringTable* table) { LocalizedString::setStringTable(table); }
  ~StringTableScope() { LocalizedString::setStringTable(nullptr); }
  StringTableScope(const StringTableScope&) = delete;
  StringTableScope& operator=(const StringTableScope&) = delete;
};

class ClassFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The class's operator new reports failure as null instead of throwing, hence the check before
    // first use.
    ASSERT_NE(factory, nullptr);
    // The two classes differ on purpose: index 0 has a sub-category and a description, index 1 has
    // neither. Tests rely on this order and on the count of 2.
    ASSERT_TRUE(factory->registerClass(describe(kFirstClass, "Pellor I/O", "MetaClass", "Audio", "Interface")));
    ASSERT_TRUE(factory->registerClass(describe(kSecondClass, "Halbrin LTX", "Component")));
  }
  void TearDown() override {
    // Both functions may still hold this fixture as their context, and the fixture is destroyed
    // right after this.
    QELSetDebugOutputFunction(nullptr, nullptr);
    QELSetWarningFunction(nullptr, nullptr);
    releaseAndClear(factory);
  }

  // Captures both channels separately, since one warning reaches each in a different form. The
  // lambdas capture nothing, as they must convert to plain function pointers, so the fixture
  // travels as the context argument.
  void captureWarnings() {
    QELSetDebugOutputFunction(
        [](void* context, const char* text) { static_cast<ClassFactoryTest*>(context)->printed.push_back(text); },
        this);
    QELSetWarningFunction(
        [](void* context, ModuleRef, const char* text) {
          static_cast<ClassFactoryTest*>(context)->warnings.push_back(text);
        },
        this);
  }

  // GoogleTest constructs a new fixture for each test, so each starts with its own factory and
  // empty logs.
  TestFactory* factory = new TestFactory;
  std::vector<std::string> printed;
  std::vector<std::string> warnings;
};

// Offers the UID that SetUp already used, with a different name and category. The warning names
// the refused class as name, then category and sub-category in brackets; the debug output adds a
// prefix and a line end. The count of 2 and the old name at index 0 show that the refusal changed
// nothing.
TEST_F(ClassFactoryTest, ASecondRegistrationOfAClassUIDIsRefusedWithAWarning) {
  captureWarnings();
  EXPECT_FALSE(factory->registerClass(describe(kFirstClass, "Brisavel II", "Component", "Mixers")));

  EXPECT_EQ(warnings, std::vector<std::string>{"UID conflict on class registration: Brisavel II (Component Mixers)"});
  EXPECT_EQ(printed,
            std::vector<std::string>{"### Warning: UID conflict on class registration: Brisavel II (Component Mixers)\n"});
  EXPECT_EQ(factory->countClasses(), 2);
  ClassDescription kept;
  ASSERT_TRUE(factory->getClassDescription(kept, 0));
  EXPECT_EQ(textOf(kept.name), "Pellor I/O") << "the first registration stays";
}

TEST_F(ClassFactoryTest, DescriptionsByIndex) {
  ClassDescription description;
  ASSERT_TRUE(factory->getClassDescription(description, 1));
  EXPECT_EQ(description.classId, kSecondClass);
  EXPECT_EQ(textOf(description.name), "Halbrin LTX");
  EXPECT_EQ(textOf(description.category), "Component");

  PlugInClassRecord record;
  ASSERT_TRUE(factory->asClassFactory()->getClassDescription(record, 0));
  EXPECT_EQ(record.classId, kFirstClass);
  EXPECT_EQ(textOf(record.name), "Pellor I/O");
  EXPECT_EQ(textOf(record.subCategory), "Audio");
  EXPECT_EQ(textOf(record.description), "Interface");

  // Covers the index below the range, the one equal to the count of 2, and one beyond it. A failed
  // lookup has to leave the output as it was, so the description is filled beforehand and must
  // keep its values.
  for (int index : {-1, 2, 3}) {
    SCOPED_TRACE(index);
    ClassDescription untouched = describe(kUnknownClass, "untouched");
    EXPECT_FALSE(factory->getClassDescription(untouched, index));
    EXPECT_EQ(untouched.classId, kUnknownClass);
    EXPECT_EQ(textOf(untouched.name), "untouched");
    PlugInClassRecord untouchedRecord;
    EXPECT_FALSE(factory->asClassFactory()->getClassDescription(untouchedRecord, index));
    EXPECT_EQ(untouchedRecord.name, nullptr);
  }
}

// registerClass takes no create function; for such a class the factory makes a description object.
TEST_F(ClassFactoryTest, CreatesADescriptionObjectForARegisteredClass) {
  void* made = nullptr;
  ASSERT_EQ(factory->createInstance(kFirstClass, IClassDescriptionLookup::iid, &made), kResultOk);
  auto* lookup = static_cast<IClassDescriptionLookup*>(made);
  EXPECT_EQ(lookup->lookup(nullptr, "anything", nullptr), kResultFalse) << "its list of entries is empty";

  void* holder = nullptr;
  // The holder query adds no reference, so its result must not be released; it stays usable as
  // long as lookup holds the object.
  ASSERT_EQ(lookup->queryInterface(InterfaceHolder::iid, &holder), kResultOk);
  EXPECT_EQ(static_cast<InterfaceHolder*>(holder)->get(), nullptr);
  void* unknown = nullptr;
  // The count goes from 1 to 2 with this query, back to 1 with the release below, and to 0 with
  // the caller's final release.
  ASSERT_EQ(lookup->queryInterface(kIUnknownUID, &unknown), kResultOk);
  EXPECT_EQ(static_cast<IUnknown*>(unknown)->release(), 1u) << "the query added one reference, the holder none";
  EXPECT_EQ(lookup->release(), 0u) << "the caller held the only reference";
}

// Runs each way creation can fail. For the probe class the object is really made, so alive rises
// to 1, the query for the interface fails, and the factory has to release the object to bring the
// counter back to 0.
TEST_F(ClassFactoryTest, FailedCreationLeavesNoPointerAndNoObject) {
  int alive = 0;
  constexpr UID kProbeClass = makeUID(0x70000000, 0, 0x4000, 0x8000, 1);
  constexpr UID kNothingClass = makeUID(0x70000000, 0, 0x4000, 0x8000, 2);
  ASSERT_TRUE(factory->addClass(describe(kProbeClass, "Probe"), &makeProbe, &alive, nullptr));
  ASSERT_TRUE(factory->addClass(describe(kNothingClass, "Nothing"), &makeNothing, nullptr, nullptr));

  struct Case {
    const char* label;
    UID classId;
    tresult expected;
  };
  for (const Case& c : {Case{"unknown class", kUnknownClass, kClassNotRegistered},
                        Case{"create function gives null", kNothingClass, kClassNotRegistered},
                        Case{"interface not answered", kProbeClass, kNoInterface},
                        Case{"description object without it", kFirstClass, kNoInterface}}) {
    SCOPED_TRACE(c.label);
    // Starts as a non-null address, so the null found afterwards must have been written by the
    // factory.
    void* made = &alive;
    EXPECT_EQ(factory->createInstance(c.classId, kUnansweredInterface, &made), c.expected);
    EXPECT_EQ(made, nullptr);
  }
  EXPECT_EQ(alive, 0) << "the made object was released";
  // With no place to store the result the call is an argument error, even though class and
  // interface are both valid.
  EXPECT_EQ(factory->createInstance(kProbeClass, kIUnknownUID, nullptr), kInvalidArgument);
  EXPECT_EQ(alive, 0);
}

// createInstance gives an Object with one reference, and asUnknown passes it on as the interface
// that create functions return.
IUnknown* makeObject(const UID&, void*) { return Object::createInstance()->asUnknown(); }

// The query for IObjectCast adds no reference. When the factory then drops its own, the object is
// gone, and a returned pointer would dangle. The expected answer is therefore kNoInterface with a
// null pointer, even though the object does implement the interface.
TEST_F(ClassFactoryTest, InterfacesWithoutAReferenceAreRefused) {
  constexpr UID kObjectClass = makeUID(0x70000000, 0, 0x4000, 0x8000, 3);
  ASSERT_TRUE(factory->addClass(describe(kObjectClass, "Object"), &makeObject, nullptr, nullptr));
  void* made = &made;
  EXPECT_EQ(factory->createInstance(kObjectClass, IObjectCast::iid, &made), kNoInterface);
  EXPECT_EQ(made, nullptr) << "a pointer into the object that was just freed";

  // The description object answers its holder without a reference too.
  made = &made;
  const tresult holderResult = factory->createInstance(kFirstClass, InterfaceHolder::iid, &made);
  // Entered only if the factory answers with a pointer; with the refusal expected below there is
  // nothing to read.
  if (holderResult == kResultOk && made != nullptr) {
    // What a caller would do with the answer: read the held pointer.
    EXPECT_EQ(static_cast<InterfaceHolder*>(made)->get(), nullptr);
  }
  EXPECT_EQ(holderResult, kNoInterface);
  EXPECT_EQ(made, nullptr);

  // Any counted interface of the same class is made as usual.
  ASSERT_EQ(factory->createInstance(kObjectClass, ISubject::iid, &made), kResultOk);
  ASSERT_NE(made, nullptr);
  // A result of 0 shows that the factory kept no reference of its own after handing the object
  // over.
  EXPECT_EQ(static_cast<ISubject*>(made)->release(), 0u);
}

// Each successful query adds one reference and is paired with one release on the factory. After
// three such pairs the count must be 1 again, the fixture's own reference.
TEST_F(ClassFactoryTest, AnswersTheClassFactoryInterfaceUnderBothIdentifiers) {
  for (const UID& interfaceId : {IClassFactory::iid, IClassFactory::kAlternateUID}) {
    void* answered = nullptr;
    ASSERT_EQ(factory->queryInterface(interfaceId, &answered), kResultOk);
    EXPECT_EQ(answered, factory->asClassFactory());
    factory->release();
  }
  void* unknown = nullptr;
  ASSERT_EQ(factory->queryInterface(kIUnknownUID, &unknown), kResultOk);
  // The cast names RefCounted because its queryInterface answers kIUnknownUID with its own
  // IUnknown part; the comparison expects exactly that address.
  EXPECT_TRUE(unknown == static_cast<IUnknown*>(static_cast<RefCounted*>(factory)));
  factory->release();
  EXPECT_EQ(factory->getRetainCount(), 1u);
}

TEST_F(ClassFactoryTest, VersionTextsAreCopiedInAndOut) {
  VersionDescription version;
  version.title = String("Gearbay");
  version.version = String("1.1.0.110155");
  version.vendor = String("Corvel");
  factory->setVersion(version);
  // Changes the caller's record after setVersion, so reading back the old title proves that the
  // factory kept its own value.
  version.title = String("changed afterwards");

  VersionDescription out;
  factory->getVersion(out);
  EXPECT_EQ(textOf(out.title), "Gearbay");
  EXPECT_EQ(textOf(out.vendor), "Corvel");
  EXPECT_TRUE(out.url.isEmpty());

  PlugInVersionRecord record;
  factory->asClassFactory()->getVersion(record);
  EXPECT_EQ(textOf(record.version), "1.1.0.110155");
  EXPECT_EQ(textOf(record.copyright), "");
}

// Shows that getClassAttributes returns true only when it had something to report. For the first
// class the table translates both name and description, giving two attributes; the second class's
// name has no entry, so no attribute is set and the result is false.
TEST_F(ClassFactoryTest, ClassAttributes) {
  TestStringTable table;
  table.translations = {{"Pellor I/O", "Pellor E/A"}, {"Interface", "Schnittstelle"}};
  StringTableScope scope(&table);

  struct Case {
    const char* label;
    UID classId;
    bool folder;
    bool localized;
    bool expected;
    // The complete set expected, so an attribute too many fails the case just as a missing one
    // does.
    std::map<std::string, std::string> texts;
  };
  const Case cases[] = {
      {"nothing asked", kFirstClass, false, false, false, {}},
      {"unknown class", kUnknownClass, true, true, false, {}},
      {"folder", kFirstClass, true, false, true, {{"Class:Folder", "Audio"}}},
      {"no folder without a sub-category", kSecondClass, true, false, false, {}},
      {"only texts that translate differently",
       kFirstClass,
       false,
       true,
       true,
       {{"Class:LocalizedName", "Pellor E/A"}, {"Class:LocalizedDescription", "Schnittstelle"}}},
      {"nothing translates", kSecondClass, false, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Both switches are set on every pass because the cases share one factory; the recorder below
    // is new each time.
    factory->reportFolder = c.folder;
    factory->reportLocalizedNames = c.localized;
    RecordingAttributes attributes;
    EXPECT_EQ(factory->getClassAttributes(attributes, c.classId), c.expected);
    EXPECT_EQ(attributes.texts, c.texts);
  }
}

TEST_F(ClassFactoryTest, ClassAttributesFromTheEntryAndTheDelegate) {
  RecordingAttributes stored;
  // Equal to the UID used for another test's class, which is no conflict because every test has
  // its own factory.
  constexpr UID kAttributedClass = makeUID(0x70000000, 0, 0x4000, 0x8000, 3);
  ASSERT_TRUE(factory->addClass(describe(kAttributedClass, "Attributed"), &makeNothing, nullptr, &stored));
  EXPECT_EQ(stored.count, 2u) << "the entry holds its attributes";

  RecordingAttributes attributes;
  EXPECT_TRUE(factory->getClassAttributes(attributes, kAttributedClass));
  ASSERT_EQ(attributes.addedFrom.size(), 1u);
  // The factory passes on the stored list itself, with no filter, instead of setting its
  // attributes one by one.
  EXPECT_EQ(attributes.addedFrom[0], &stored);
  EXPECT_EQ(attributes.filters[0], nullptr);

  // The delegate is asked for any class, even one this factory does not hold.
  TestFactory* delegate = new TestFactory;
  delegate->reportFolder = true;
  // Only the delegate knows this class, so the folder text found below can have come from nowhere
  // else.
  ASSERT_TRUE(delegate->registerClass(describe(kUnknownClass, "Elsewhere", "MetaClass", "Delegated")));
  factory->delegate = delegate;
  RecordingAttributes delegated;
  EXPECT_TRUE(factory->getClassAttributes(delegated, kUnknownClass));
  EXPECT_EQ(delegated.texts, (std::map<std::string, std::string>{{"Class:Folder", "Delegated"}}));
  // Unlinked before the test gives up its reference, so the factory never points at a destroyed
  // delegate.
  factory->delegate = nullptr;
  delegate->release();

  // Destroyed here and not left to TearDown: stored is a local of this test, and the factory's
  // entry must release it while it still exists.
  releaseAndClear(factory);
  EXPECT_EQ(stored.count, 1u) << "destroying the factory released the attributes";
}

// The application pointer adds no reference: a single release destroys the factory, and its
// destruction resets the pointer. Destroying a factory that is not the application's must leave
// the pointer as it is.
TEST(ClassFactoryLifetime, DestroyingTheApplicationFactoryClearsThePointer) {
  ClassFactory* other = new ClassFactory;
  ClassFactory* application = new ClassFactory;
  ClassFactory::setApplicationFactory(application);
  other->release();
  EXPECT_EQ(ClassFactory::getApplicationFactory(), application) << "another factory leaves it alone";
  application->release();
  EXPECT_EQ(ClassFactory::getApplicationFactory(), nullptr);
}

// Two modules' factories registered with the plug-in manager.
TEST(ClassFactoryAtThePlugInManager, ClassesOfBothFactoriesAreFoundAndMadeUntilUnregistered) {
  IPlugInManager* manager = QELGetPlugInManager();
  ClassFactory* application = new ClassFactory;
  ClassFactory* plugIn = new ClassFactory;
  ASSERT_TRUE(application->registerClass(describe(kFirstClass, "Pellor I/O", "MetaClass")));
  ASSERT_TRUE(application->registerClass(describe(kSecondClass, "Halbrin LTX", "MetaClass")));
  ASSERT_TRUE(plugIn->registerClass(describe(kThirdClass, "Halbrin Micro Plus", "MetaClass")));
  ASSERT_EQ(manager->registerClassFactory(application), kResultOk);
  ASSERT_EQ(manager->registerClassFactory(plugIn), kResultOk);

  // The list is live and is fetched only once: the same pointer counts 3 classes now, 1 after the
  // first factory leaves and 0 after the second. The 3 assumes that no other registered factory
  // offers a class of this category.
  IPlugInClassList* list = manager->getClassesOfCategory("MetaClass");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 3);
  // Index 2 is the plug-in's class, as classes follow the order in which their factories were
  // registered.
  EXPECT_EQ(textOf(list->getClass(2)->getName()), "Halbrin Micro Plus");
  ASSERT_NE(manager->getClassDescription(kSecondClass), nullptr);
  EXPECT_EQ(textOf(manager->getClassDescription(kSecondClass)->getName()), "Halbrin LTX");

  // Takes one class from each factory, so the manager has to find the right one both times.
  for (const UID& classId : {kFirstClass, kThirdClass}) {
    void* made = nullptr;
    ASSERT_EQ(manager->createInstance(classId, IClassDescriptionLookup::iid, &made), kResultOk);
    EXPECT_EQ(static_cast<IClassDescriptionLookup*>(made)->release(), 0u);
  }

  ASSERT_EQ(manager->unregisterClassFactory(application), kResultOk);
  EXPECT_EQ(list->count(), 1);
  EXPECT_EQ(manager->getClassDescription(kFirstClass), nullptr);
  void* made = &list;
  EXPECT_EQ(manager->createInstance(kFirstClass, IClassDescriptionLookup::iid, &made), kClassNotRegistered);
  EXPECT_EQ(made, nullptr);

  ASSERT_EQ(manager->unregisterClassFactory(plugIn), kResultOk);
  EXPECT_EQ(list->count(), 0);
  // Both counts must be back at 1 before the test releases its own references, which then destroy
  // the factories.
  EXPECT_EQ(application->getRetainCount(), 1u) << "the manager let go of both factories";
  EXPECT_EQ(plugIn->getRetainCount(), 1u);
  application->release();
  plugIn->release();
}

// Records what the dialog builder was handed.
class TestDialogBuilder final : public RefCounted, public IDialogBuilder {
 public:
  // Answers the builder interface here and leaves the rest to RefCounted. Both bases bring their
  // own IUnknown, so retain and release are overridden to forward to the single count in
  // RefCounted.
  tresult queryInterface(const UID& interfaceId, void** obj) override {
    if (interfaceId == IDialogBuilder::iid) {
      retain();
      *obj = static_cast<IDialogBuilder*>(this);
      return kResultOk;
    }
    return RefCounted::queryInterface(interfaceId, obj);
  }
  uint32_t retain() override { return RefCounted::retain(); }
  uint32_t release() override { return RefCounted::release(); }
  void setTheme(IUnknown* given) override {
    themeSet = true;
    theme = given;
  }
  void setStringTable(IStringTable* table) override { stringTable = table; }

  bool themeSet = false;
  // Starts at a marker object, so a null theme in the test can only have come from a call to
  // setTheme.
  IUnknown* theme = &unset;
  IStringTable* stringTable = nullptr;

 private:
  class Unset final : public IUnknown {
    tresult queryInterface(const UID&, void**) override { return kNoInterface; }
    uint32_t retain() override { return 1; }
    uint32_t release() override { return 1; }
  } unset;
};

// A direct conversion to IUnknown would be ambiguous, as the class inherits it twice; the cast
// picks the part behind IDialogBuilder.
IUnknown* makeDialogBuilder(const UID&, void*) { return static_cast<IDialogBuilder*>(new TestDialogBuilder); }

TEST(CreatePlugInInstance, GivesNullWhileNoModuleOffersTheDialogBuilder) {
  // An invalid address that is never followed; it only shows that the call overwrites the pointer
  // with null when no class is found.
  IDialogBuilder* builder = reinterpret_cast<IDialogBuilder*>(uintptr_t{1});
  createPlugInInstance(builder);
  EXPECT_EQ(builder, nullptr);
}

TEST(CreatePlugInInstance, HandsTheNewBuilderWhatTheApplicationHas) {
  TestFactory* module = new TestFactory;
  ASSERT_TRUE(module->addClass(describe(IDialogBuilder::kClassID, "DialogBuilder", "GUI"), &makeDialogBuilder,
                               nullptr, nullptr));
  ASSERT_EQ(QELGetPlugInManager()->registerClassFactory(module), kResultOk);
  TestStringTable table;
  StringTableScope scope(&table);

  IDialogBuilder* builder = nullptr;
  createPlugInInstance(builder);
  ASSERT_NE(builder, nullptr);
  // Valid because the only create function registered for this class makes a TestDialogBuilder.
  auto* made = static_cast<TestDialogBuilder*>(builder);
  EXPECT_TRUE(made->themeSet);
  EXPECT_EQ(made->theme, nullptr) << "no theme is loaded";
  EXPECT_EQ(made->stringTable, &table);
  EXPECT_EQ(builder->release(), 0u) << "the caller holds the one reference";

  // Unregistering matters to other tests: one of them expects that no module offers the dialog
  // builder.
  QELGetPlugInManager()->unregisterClassFactory(module);
  module->release();
}

}  // namespace
}  // namespace QEL
