/*
 * Takes configuration documents from XML text through a memory stream and XmlArchive into a
 * Loader, which passes its attributes on to the process-wide Registry, where the tests read them
 * back by section and key. The tests that load documents share that one registry and nothing
 * clears it between them, so their ids carry distinct prefixes such as split, again and other.
 * Storage, cloning and signals are checked on registries with a private store instead. The last
 * test reaches the registry from the other side, through the "defined" condition of
 * ConditionEvaluator.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/storage/attributes.h"
#include "foundation/settings/configurationloader.h"
#include "foundation/settings/configurationregistry.h"
#include "foundation/storage/memorystreamobject.h"
#include "foundation/storage/messageattributes.h"
#include "foundation/messaging/message.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/settings/skinconditions.h"
#include "foundation/settings/xmlarchive.h"

namespace QEL {

namespace {

// Gives the text as a std::string, which compares by content and prints readably when an
// expectation fails.
std::string utf8(const String& text) { return MutableCString::fromString(text, kEncodingUtf8).str(); }

// The document the application carries to configure its GUI library.
constexpr const char* kApplicationDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<Configuration>
  <!-- cross-platform -->
  <Attribute id="GUI.ApplicationType" value="mobileapp"/>
  <Attribute id="GUI.AppearanceMode" value="dark"/>
  <Attribute id="GUI.StandardDialog.UseDialogFrame" value="1"/>
  <!-- Windows -->
  <Attribute id="QEL.Win32.MultiTouchEnabled" value="1"/>
  <Attribute id="QEL.Win32.ColoredTitlebar" value="1"/>
  <!-- OS X -->
  <Attribute id="QEL.OSX.TransparentTitlebar" value="1"/>
  <Attribute id="QEL.OSX.ColoredTitlebar" value="1"/>
</Configuration>
)";

// Reads a configuration document as the application does: through the XML
// archive into the class registered as "Configuration". Answers the number
// of entries the loader took, or -1.
int loadConfiguration(const std::string& document) {
  MemoryStreamObject* stream = MemoryStreamObject::create();
  stream->write(document.data(), static_cast<int>(document.size()));
  // The write leaves the stream positioned behind the document, so without this step the archive
  // would start reading at the end and find nothing.
  stream->seek(0, IByteStream::kSeekSet);
  // The class is looked up by its registered name rather than named in code, so a lost
  // registration shows up as -1 and not as a build error.
  const MetaClass* record = RuntimeRegistry::instance().getClassRegistry().findClass("Configuration");
  Object* loader = record != nullptr ? record->createObject() : nullptr;
  int entries = -1;
  if (loader != nullptr) {
    // The archive gets an inner scope and is destroyed before the stream it reads from is released
    // below.
    XmlArchive archive(stream, 0);
    if (archive.loadObject("Configuration", *loader)) {
      // Counts what the loader collected, not what reached the registry: an id without a dot is
      // counted here and still sets no key. The cast relies on the registered class deriving from
      // Attributes.
      entries = static_cast<Attributes*>(loader)->countAttributes();
    }
    // The loader goes away here, and the tests read the values afterwards; they must therefore
    // live in the registry, not in the loader.
    loader->release();
  }
  stream->release();
  return entries;
}

// Ids and values are pasted in without escaping, so they must not contain quotes, ampersands or
// angle brackets. An empty list gives a root without children.
std::string attributeDocument(const std::vector<std::pair<const char*, const char*>>& entries) {
  std::string document = "<Configuration>";
  for (const auto& [id, value] : entries) {
    document += std::string("<Attribute id=\"") + id + "\" value=\"" + value + "\"/>";
  }
  return document + "</Configuration>";
}

// The marker "<absent>" keeps a missing key apart from a key that is present but yields no text:
// the number 1 reads as "", an unknown key as "<absent>".
std::string textValue(Registry& registry, const char* section, const char* key) {
  String text;
  return Registry::getValueString(text, registry, section, key) ? utf8(text) : "<absent>";
}

// A registry with a store of its own, so that a test sees only its own values.
class PrivateRegistry {
 public:
  // The new registry comes with one reference, which the destructor gives back; the tests that use
  // this class must not release it themselves.
  PrivateRegistry() : registry(new Registry) {}
  // A copy would release the same registry a second time, so copying is ruled out.
  PrivateRegistry(const PrivateRegistry&) = delete;
  PrivateRegistry& operator=(const PrivateRegistry&) = delete;
  ~PrivateRegistry() { registry->release(); }
  Registry& operator*() const { return *registry; }

 private:
  Registry* registry;
};

// Records what a subject signals; lives on the test's stack.
class RecordingObserver final : public IObserver {
 public:
  // No interface is offered, and the reference counts below are constants because the object is
  // not on the heap. A subject's references therefore do not keep it alive: it has to be removed,
  // or the subject gone, before its scope ends.
  tresult queryInterface(const UID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  // Flattens a message into one line, the id followed by its arguments with spaces between. A
  // change of key "Key" in section "GUI.Signals" becomes "changed GUI.Signals Key"; an argument
  // that is no string appears as "?".
  void notify(ISubject*, IMessage* message) override {
    std::string entry = message->getID();
    for (int index = 0; index < message->getArgCount(); ++index) {
      const VariantRecord& argument = message->getArg(index);
      entry += " ";
      entry += argument.valueType() == VariantRecord::kString ? utf8(String(argument.string)) : "?";
    }
    seen.push_back(entry);
  }
  std::vector<std::string> seen;
};

}  // namespace

TEST(ConfigurationLoader, ApplicationDocumentFillsTheProcessWideRegistry) {
  // Ties the name used in documents to the loader class; loadConfiguration finds its class by this
  // name alone.
  EXPECT_EQ(RuntimeRegistry::instance().getClassRegistry().findClass("Configuration"), &Loader::metaClass);
  // The document holds seven Attribute elements; the XML comments between them do not count.
  ASSERT_EQ(loadConfiguration(kApplicationDocument), 7);

  Registry* registry = Registry::instance();
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(Registry::instance(), registry);
  EXPECT_EQ(textValue(*registry, "GUI", "ApplicationType"), "mobileapp");
  EXPECT_EQ(textValue(*registry, "GUI", "AppearanceMode"), "dark");
  EXPECT_EQ(textValue(*registry, "QEL.OSX", "ColoredTitlebar"), "") << "the number 1, which is no text";
  Variant value;
  // The section is everything before the last dot, so "GUI.StandardDialog.UseDialogFrame" lies in
  // "GUI.StandardDialog". The text "1" of the document arrives as an integer, not as a string.
  ASSERT_TRUE(registry->getValue(value, "GUI.StandardDialog", "UseDialogFrame"));
  EXPECT_EQ(value.valueType(), VariantRecord::kInt);
  EXPECT_EQ(value.intValue, 1);
  EXPECT_TRUE(registry->getValue(value, "QEL.Win32", "ColoredTitlebar"));
  // The same id split at its first dot must not be found.
  EXPECT_FALSE(registry->getValue(value, "GUI", "StandardDialog.UseDialogFrame"));
}

// A network peer names the loader's class in a message body: the registry
// of the process must not change.
TEST(ConfigurationLoader, MessageBodiesCannotReachTheRegistry) {
  // The inner object asks for the loader by its type name and carries one Attribute as a child.
  // Were the loader created and filled, the id would end up as key "key" in section
  // "Injected.Section", which the last expectation looks for.
  std::string payload = R"({"id": "Hello", "c": {"__typeid": "Configuration", "": [)"
                        R"({"__typeid": "Attribute", "id": "Injected.Section.key", "value": 1}]}})";
  MessageBody body;
  body.formatCode = MessageBody::kJson;
  // The body points into the payload string, which therefore has to outlive the call to
  // loadFromData.
  body.data = payload.data();
  body.dataSize = static_cast<int32_t>(payload.size());
  MessageAttributes message;
  ASSERT_TRUE(message.loadFromData(body));
  EXPECT_STREQ(message.getID(), "Hello");
  Variant c;
  ASSERT_TRUE(message.getAttribute(c, "c"));
  // The message as a whole still loads and the attribute keeps its object type, but the pointer is
  // null. Code that reads such attributes has to check the pointer as well as the type.
  EXPECT_EQ(c.valueType(), VariantRecord::kObject);
  EXPECT_EQ(c.object, nullptr) << "left as an empty object";
  Variant value;
  EXPECT_FALSE(Registry::instance()->getValue(value, "Injected.Section", "key"));
}

TEST(ConfigurationLoader, IdsSplitAtTheirLastDot) {
  // All four entries are counted by the loader although "split-nodot" sets nothing in the
  // registry.
  ASSERT_EQ(loadConfiguration(attributeDocument({{"split.A.B.C", "deep"},
                                                 {".split-x", "no section"},
                                                 {"split-y.", "no key"},
                                                 {"split-nodot", "skipped"}})),
            4);
  Registry& registry = *Registry::instance();
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  // The last dot divides the id even at its ends: ".split-x" gives an empty section with key
  // "split-x", and "split-y." gives section "split-y" with an empty key. Both are valid places to
  // store a value. Without a dot the id is found neither as a section nor as a key.
  const Case cases[] = {
      {"split.A.B", "C", "deep"},
      {"split.A", "B.C", "<absent>"},
      {"", "split-x", "no section"},
      {"split-y", "", "no key"},
      {"split-nodot", "", "<absent>"},
      {"", "split-nodot", "<absent>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textValue(registry, c.section, c.key), c.expected) << c.section << " / " << c.key;
  }
}

TEST(ConfigurationLoader, LaterDocumentsReplaceValuesAndKeepOthers) {
  ASSERT_EQ(loadConfiguration(attributeDocument({{"again.First", "1st"}, {"again.Second", "2nd"}})), 2);
  // The registry merges while the loader does not: this load counts 1 entry, and "again.First"
  // from the load before stays as it was.
  ASSERT_EQ(loadConfiguration(attributeDocument({{"again.Second", "new"}})), 1) << "the loader starts empty";
  Registry& registry = *Registry::instance();
  EXPECT_EQ(textValue(registry, "again", "First"), "1st");
  EXPECT_EQ(textValue(registry, "again", "Second"), "new");
}

TEST(ConfigurationLoader, ADocumentOfAnotherRootLoadsNothing) {
  // The first document is well formed but has another root, the second breaks off inside an
  // attribute. Besides the -1, the lookups below make sure that no part of either reached the
  // registry.
  EXPECT_EQ(loadConfiguration("<Settings><Attribute id=\"other.root\" value=\"x\"/></Settings>"), -1);
  EXPECT_EQ(loadConfiguration("<Configuration><Attribute id=\"broken.doc\" value="), -1);
  EXPECT_EQ(textValue(*Registry::instance(), "other", "root"), "<absent>");
  EXPECT_EQ(textValue(*Registry::instance(), "broken", "doc"), "<absent>");
}

TEST(ConfigurationRegistry, AppendJoinsTextsWithSemicolons) {
  PrivateRegistry own;
  Registry& registry = *own;
  Variant a;
  a.setString(String("a"));
  Variant b;
  b.setString(String("b"));
  Variant number;
  number.setInt(5);

  // Appending to a key that does not exist acts like setting it, with no leading semicolon.
  registry.appendValue("append", "fresh", b);
  EXPECT_EQ(textValue(registry, "append", "fresh"), "b");
  registry.setValue("append", "joined", a);
  registry.appendValue("append", "joined", b);
  EXPECT_EQ(textValue(registry, "append", "joined"), "a;b");
  // The separator is added before the new value is looked at, so the number 5 turns "a;b" into
  // "a;b;" instead of leaving it alone.
  registry.appendValue("append", "joined", number);
  EXPECT_EQ(textValue(registry, "append", "joined"), "a;b;") << "a value that is no text adds nothing";
}

TEST(ConfigurationRegistry, MissingKeysReadAsAbsentAndClearTheValue) {
  PrivateRegistry own;
  Registry& registry = *own;
  Variant value;
  // Starts with a number so that the clearing can be seen: a failed getValue empties its output,
  // whereas a failed getValueString leaves the caller's text as it was. Callers can preset a
  // default with the second one only.
  value.setInt(5);
  EXPECT_FALSE(registry.getValue(value, "never.made", "key"));
  EXPECT_EQ(value.valueType(), VariantRecord::kEmpty);
  EXPECT_FALSE(registry.getValue(value, nullptr, nullptr));

  String untouched("kept");
  EXPECT_FALSE(Registry::getValueString(untouched, registry, "never.made", "key"));
  EXPECT_EQ(utf8(untouched), "kept");
}

TEST(ConfigurationRegistry, ObjectValuesAreStoredAsCopies) {
  PrivateRegistry own;
  Registry& registry = *own;
  auto* original = new Attributes;
  original->setString("k", "before");
  Variant value;
  value.setObject(original->asUnknown(), false);
  registry.setValue("objects", "tree", value);
  // Changing the original after it was stored tells a copy from a shared reference: the stored
  // tree must still say "before".
  original->setString("k", "after");

  Variant stored;
  ASSERT_TRUE(registry.getValue(stored, "objects", "tree"));
  auto* copy = castObject<Attributes>(stored.object);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, original);
  EXPECT_EQ(utf8(copy->getString("k")), "before");
  original->release();
}

TEST(ConfigurationRegistry, EveryChangeIsSignalledWithSectionAndKey) {
  PrivateRegistry own;
  Registry& registry = *own;
  RecordingObserver observer;
  registry.addObserver(&observer);
  Variant value;
  value.setString(String("v"));
  registry.setValue("GUI.Signals", "Key", value);
  registry.appendValue("GUI.Signals", "Key", value);
  // The observer is declared after the registry and so is destroyed first. Were it still
  // registered, the registry's end would send "destroyed" to an object that no longer exists.
  registry.removeObserver(&observer);
  // Appending is announced with the same message as setting, so the two calls leave two equal
  // entries.
  EXPECT_EQ(observer.seen,
            (std::vector<std::string>{"changed GUI.Signals Key", "changed GUI.Signals Key"}));
}

TEST(ConfigurationRegistry, ClonesShareTheStoreAndOthersAnnounceTheirEnd) {
  auto* own = new Registry;
  auto* copy = static_cast<Registry*>(own->clone());
  Variant value;
  value.setString(String("shared"));
  // Written through the clone and read through the first registry, which shows that both work on
  // one store and not on two equal ones.
  copy->setValue("clone", "key", value);
  EXPECT_EQ(textValue(*own, "clone", "key"), "shared");
  EXPECT_EQ(textValue(*Registry::instance(), "clone", "key"), "<absent>") << "a private store";
  EXPECT_NE(Registry::instance(), own);

  RecordingObserver observer;
  own->addObserver(&observer);
  // The observer stays registered on purpose here, since the final release is what sends
  // "destroyed". That message has no arguments, so the entry is the bare id.
  own->release();
  EXPECT_EQ(observer.seen, std::vector<std::string>{"destroyed"});
  EXPECT_EQ(textValue(*copy, "clone", "key"), "shared") << "the copy keeps the store alive";
  copy->release();
  EXPECT_NE(Registry::instance(), nullptr);
}

TEST(ConfigurationRegistry, AnswersItsInterface) {
  Registry* registry = Registry::instance();
  IConfigurationRegistry* answered = nullptr;
  ASSERT_EQ(queryInterfaceOf(registry->asUnknown(), &answered), kResultOk);
  EXPECT_EQ(answered, registry->asConfigurationRegistry());
  // The query handed out a reference of its own, which has to be returned; the one behind
  // instance() is left alone.
  answered->release();
}

TEST(ConfigurationScript, ValuePropertySplitsAtTheLastDot) {
  ASSERT_EQ(loadConfiguration(kApplicationDocument), 7);
  Registry& registry = *Registry::instance();
  struct Case {
    const char* name;
    bool isProperty;
    const char* expected;  // null: empty
  };
  // A property name needs the exact form value[section.key], closing bracket and dot included. A
  // well-formed name whose key is missing still counts as a property and gives an empty value, so
  // a script cannot tell it from the return value.
  const Case cases[] = {
      {"value[GUI.AppearanceMode]", true, "dark"},
      {"value[GUI.StandardDialog.UseDialogFrame]", true, "1"},
      {"value[GUI.Missing]", true, nullptr},
      {"value[GUI]", false, nullptr},
      {"value[]", false, nullptr},
      {"value[GUI.AppearanceMode", false, nullptr},
      {"values[GUI.AppearanceMode]", false, nullptr},
      {"AppearanceMode", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Variant value;
    EXPECT_EQ(registry.getProperty(value, c.name), c.isProperty);
    String text;
    if (value.valueType() != VariantRecord::kEmpty) {
      // Unlike getValueString, toText also converts numbers, so the integer 1 reads as "1" here.
      value.toText(text);
    }
    EXPECT_EQ(utf8(text), c.expected != nullptr ? c.expected : "");
  }
}

TEST(ConfigurationScript, GetValueMethodAlwaysSucceeds) {
  ASSERT_EQ(loadConfiguration(kApplicationDocument), 7);
  Registry& registry = *Registry::instance();
  Variant section;
  section.setString(String("GUI"));
  Variant key;
  key.setString(String("AppearanceMode"));
  Variant result;
  auto* call = new Message("getValue", section, key);
  EXPECT_TRUE(registry.invokeMethod(result, *call));
  call->release();
  String text;
  result.toString(text);
  EXPECT_EQ(utf8(text), "dark");

  Variant number;
  number.setInt(7);
  // The section is a number here, yet the call succeeds. The result still holds "dark" from the
  // call before, so the check below also proves that it is cleared.
  auto* missing = new Message("getValue", number, key);
  EXPECT_TRUE(registry.invokeMethod(result, *missing));
  missing->release();
  EXPECT_EQ(result.valueType(), VariantRecord::kEmpty);

  // Only a method name the registry does not know makes the call fail; setValue is not offered to
  // scripts.
  auto* other = new Message("setValue", section, key);
  EXPECT_FALSE(registry.invokeMethod(result, *other));
  other->release();
}

}  // namespace QEL

namespace QEL {
namespace {

TEST(ConfigurationDefinitions, SkinConditionDefinedReadsTheRegistry) {
  Registry* registry = Registry::instance();
  ASSERT_NE(registry, nullptr);
  Variant definitions;
  definitions.setString(String("GEARBAY_TEST;OTHER"));
  registry->setValue("XML.Parsers", "definitions", definitions);
  // One flag runs through both calls: the name found in the definitions leaves it false, the
  // missing name then sets it.
  bool skip = false;
  String target("defined");
  String present("GEARBAY_TEST");
  String absent("MISSING");
  ConditionEvaluator::evaluate(skip, target.object(), present.object());
  EXPECT_FALSE(skip);
  ConditionEvaluator::evaluate(skip, target.object(), absent.object());
  EXPECT_TRUE(skip);
  // The registry outlives this test, so the definitions are emptied again; otherwise later
  // conditions in the same process would still find these names.
  Variant empty;
  empty.setString(String(""));
  registry->setValue("XML.Parsers", "definitions", empty);
}

}  // namespace
}  // namespace QEL
