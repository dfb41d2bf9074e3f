/*
 * Follows Settings from its sorted section list through cloning, loading and saving to auto-save
 * and script calls. Documents are plain Attributes trees handed over through Storage, with the
 * header values as named attributes and the sections queued under the empty name, so loading and
 * saving are checked without files. Two things are shared by the whole process and need care: the
 * current language, which LanguageScope restores, and the auto-save registrations, from which the
 * user settings are withdrawn.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/storage/attributes.h"
#include "foundation/messaging/message.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/settingssection.h"
#include "foundation/object/storage.h"
#include "foundation/settings/xmlsettings.h"
#include "foundation/tests/foundationtesting.h"
#include "qel/locale.h"

namespace QEL {
namespace {

using FoundationTesting::Held;

std::string utf8(const String& text) { return MutableCString::fromString(text, kEncodingUtf8).str(); }
String text(const char* value) { return String(value, kEncodingUtf8); }

// Lists the paths in stored order without sorting them, so comparing the result checks the order
// as well as the content.
std::vector<std::string> pathsOf(const Settings& settings) {
  std::vector<std::string> paths;
  const ObjectArray& sections = settings.getSections();
  for (int index = 0; index < sections.count(); ++index) {
    paths.push_back(utf8(static_cast<Settings::Section*>(sections.at(index))->getPath()));
  }
  return paths;
}

// Counts the saves that the auto-save signal asks for.
class CountingSettings : public Settings {
 public:
  // Replaces the actual saving, so an auto-save signal leaves a count and writes nothing.
  bool flush() override {
    ++flushes;
    return true;
  }
  int flushes = 0;
};

// The language for the test's life.
class LanguageScope {
 public:
  // The old language is read before the new one is set, and kept as a string of its own. Being
  // restored in the destructor, it also comes back when an ASSERT leaves the test early.
  explicit LanguageScope(const char* code) : previous(QELGetLocaleManager()->getLanguage()) {
    QELGetLocaleManager()->setLanguage(code);
  }
  LanguageScope(const LanguageScope&) = delete;
  LanguageScope& operator=(const LanguageScope&) = delete;
  ~LanguageScope() { QELGetLocaleManager()->setLanguage(previous.c_str()); }

 private:
  std::string previous;
};

TEST(SettingsSections, KeptInPathOrderAndMadeOnce) {
  Held settings(new Settings(text("Doc")));
  Attributes* b = settings->getAttributes(text("b"));
  // Asking for "b", "a", "c" inserts on both sides of the first section; its Attributes pointer
  // must stay valid meanwhile.
  settings->getAttributes(text("a"));
  settings->getAttributes(text("c"));
  EXPECT_EQ(pathsOf(*settings), (std::vector<std::string>{"a", "b", "c"}));

  ASSERT_NE(b, nullptr);
  // getAttributes creates a section that is missing, getSection only looks. The repeated request
  // must return the same object and leave the count at 3.
  EXPECT_EQ(settings->getAttributes(text("b")), b);
  EXPECT_EQ(settings->getSections().count(), 3);
  EXPECT_EQ(settings->getSection(text("b"))->getAttributes(), b);
  EXPECT_EQ(settings->getSection(text("missing")), nullptr);
  EXPECT_EQ(settings->getSection(text("B")), nullptr) << "paths compare with case";
}

TEST(SettingsSections, BinarySearchFindsEveryPathOfALargerDocument) {
  Held settings(new Settings);
  // The paths are added unsorted, so the order the search depends on has to come from the
  // insertion. Each section stores its own path under "name", which exposes a lookup that lands on
  // a neighbour.
  const char* paths[] = {"UserOptions", "AmpManager", "Window", "EULA", "Devices", "Zoom", "Backup", "PlugIns"};
  for (const char* path : paths) {
    settings->getAttributes(text(path))->setString("name", path);
  }
  for (const char* path : paths) {
    Settings::Section* section = settings->getSection(text(path));
    ASSERT_NE(section, nullptr) << path;
    EXPECT_EQ(utf8(section->getAttributes()->getString("name")), path);
  }
}

TEST(SettingsSections, CloneIsADeepCopyWithoutListenersOrRegistration) {
  Held original(new Settings(text("Doc")));
  original->setVersion(7);
  original->setFlags(Settings::kMatchName | Settings::kBackup);
  original->setFolderNames(text("One"), text("Two"));
  original->getAttributes(text("s"))->setString("k", "before");

  // clone returns the base type; the cast is confirmed by the class check that follows.
  Held copy(static_cast<Settings*>(original->clone()));
  EXPECT_TRUE(copy->isClass(Settings::metaClass));
  EXPECT_EQ(utf8(copy->getName()), "Doc");
  EXPECT_EQ(copy->getVersion(), 7);
  EXPECT_EQ(copy->getFlags(), Settings::kMatchName | Settings::kBackup);
  EXPECT_EQ(utf8(copy->getFirstFolderName()), "One");
  EXPECT_EQ(utf8(copy->getSecondFolderName()), "Two");

  // The copy has a section "s" of its own: writing "after" there must leave "before" in the
  // original.
  copy->getAttributes(text("s"))->setString("k", "after");
  EXPECT_EQ(utf8(original->getAttributes(text("s"))->getString("k")), "before");
  EXPECT_NE(copy->getAttributes(text("s")), original->getAttributes(text("s")));
}

TEST(SettingsSections, XmlSettingsCloneSharesTheLocation) {
  Held original(new XmlSettings(text("Doc")));
  ASSERT_NE(original->getLocation(), nullptr);
  Held copy(static_cast<XmlSettings*>(original->clone()));
  ASSERT_TRUE(copy->isClass(XmlSettings::metaClass));
  // The pointers are compared, not the contents: the clone refers to the same location object,
  // unlike its sections, which are copied.
  EXPECT_EQ(copy->getLocation(), original->getLocation());
}

//------------------------------------------------------------------------------------------------
// load and save through a Storage
//------------------------------------------------------------------------------------------------

// A document as an archive hands it over: the values, then the sections
// queued under the empty name.
Attributes* makeDocument(const char* name, int version, const std::vector<const char*>& paths) {
  // A null name or a version of -1 leaves that header value out, which is how the load tests
  // produce incomplete documents. The caller owns the result.
  auto* document = new Attributes;
  if (name != nullptr) {
    document->setString("name", name);
  }
  if (version >= 0) {
    Variant number;
    number.setInt(version);
    document->setAttribute("version", number, 0);
  }
  for (const char* path : paths) {
    auto* section = new Settings::Section(text(path));
    section->makeAttributes()->setString("from", "document");
    Variant value;
    value.setObject(section->asUnknown(), false);
    // Queueing lets several sections share the empty name without replacing each other. With
    // kAdopt the document takes over the reference from new, so the section is not released here.
    document->queueAttribute(MutableCString(), value, AttributeFlags::kAdopt);
  }
  return document;
}

// One attempt to load a document into settings named "Doc" with version 1. The last two fields
// describe the settings afterwards: the document's values if it was taken, the old ones if it was
// refused.
struct LoadCase {
  const char* label;
  uint32_t flags;
  const char* documentName;  // null: absent
  int documentVersion;       // -1: absent
  bool accepted;
  const char* nameAfter;
  int versionAfter;
};

TEST(SettingsLoad, NameAndVersionDecideWhetherADocumentIsTaken) {
  constexpr uint32_t kBoth = Settings::kMatchName | Settings::kMatchVersion;
  // Name and version are checked before either is stored, so a refusal on one must not change the
  // other: with name "Other" and version 5, both single-flag refusals end at "Doc" and 1. A
  // missing version reads as 0, which differs from 1 and is refused where versions must match.
  const LoadCase cases[] = {
      {"matching", kBoth, "Doc", 1, true, "Doc", 1},
      {"other name", kBoth, "Other", 1, false, "Doc", 1},
      {"name missing", kBoth, nullptr, 1, false, "Doc", 1},
      {"other name, name free", Settings::kMatchVersion, "Other", 1, true, "Other", 1},
      {"newer version", kBoth, "Doc", 2, false, "Doc", 1},
      {"newer version, version free", Settings::kMatchName, "Doc", 2, true, "Doc", 2},
      {"version missing reads 0", kBoth, "Doc", -1, false, "Doc", 1},
      {"refused name keeps the version", Settings::kMatchName, "Other", 5, false, "Doc", 1},
      {"refused version keeps the name", Settings::kMatchVersion, "Other", 5, false, "Doc", 1},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.label);
    Held settings(new Settings(text("Doc")));
    settings->setFlags(c.flags);
    // The old section shows whether loading replaces or merges: an accepted document leaves
    // "Another" and "New" without "Old", a refused one leaves just "Old".
    settings->getAttributes(text("Old"));
    Held document(makeDocument(c.documentName, c.documentVersion, {"New", "Another"}));

    EXPECT_EQ(settings->load(Storage(*document)), c.accepted);
    EXPECT_EQ(utf8(settings->getName()), c.nameAfter);
    EXPECT_EQ(settings->getVersion(), c.versionAfter);
    const std::vector<std::string> expected =
        c.accepted ? std::vector<std::string>{"Another", "New"} : std::vector<std::string>{"Old"};
    EXPECT_EQ(pathsOf(*settings), expected);
  }
}

TEST(SettingsLoad, EmptyNamesMatch) {
  // Neither side has a name; a missing name reads as empty and equals the empty name of the
  // settings.
  Held settings(new Settings);
  Held document(makeDocument(nullptr, 1, {"a"}));
  EXPECT_TRUE(settings->load(Storage(*document)));
  EXPECT_EQ(pathsOf(*settings), std::vector<std::string>{"a"});
}

TEST(SettingsLoad, LanguageMustBeTheCurrentOneWhenAskedFor) {
  LanguageScope german("de");
  for (const char* language : {"de", "en", ""}) {
    SCOPED_TRACE(language);
    Held settings(new Settings(text("Doc")));
    settings->setFlags(Settings::kDefaultFlags | Settings::kMatchLanguage);
    Held document(makeDocument("Doc", 1, {"a"}));
    // The empty string stands for a document without a language. Under kMatchLanguage that is
    // refused just like "en"; a missing language is no wildcard.
    if (*language != '\0') {
      document->setString("language", language);
    }
    EXPECT_EQ(settings->load(Storage(*document)), std::string(language) == "de");
  }

  Held relaxed(new Settings(text("Doc")));
  Held document(makeDocument("Doc", 1, {"a"}));
  document->setString("language", "fr");
  EXPECT_TRUE(relaxed->load(Storage(*document))) << "the language counts only under flag bit 2";
}

TEST(SettingsSave, WritesTheHeaderAndTheSectionsInPathOrder) {
  LanguageScope german("de");
  Held settings(new Settings(text("Doc")));
  settings->setVersion(3);
  settings->getAttributes(text("zeta"));
  settings->getAttributes(text("alpha"))->setString("k", "v");

  Held written(new Attributes);
  ASSERT_TRUE(settings->save(Storage(*written)));
  EXPECT_EQ(utf8(written->getString("name")), "Doc");
  EXPECT_EQ(written->getInt("version"), 3);
  // The language is written under kMatchLanguage alone, which these settings do not have; the
  // unnamed settings below do, and store the current "de".
  EXPECT_FALSE(written->contains("language"));

  std::vector<std::string> paths;
  // Each call takes the first queued section out of the document and hands over its reference,
  // hence the release; null ends the loop once the queue is empty. The order of removal is
  // therefore the order of saving.
  while (Object* object = written->unqueueObject(MutableCString(), Settings::Section::metaClass)) {
    paths.push_back(utf8(static_cast<Settings::Section*>(object)->getPath()));
    object->release();
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"alpha", "zeta"}));

  Held unnamed(new Settings);
  unnamed->setFlags(Settings::kDefaultFlags | Settings::kMatchLanguage);
  Held header(new Attributes);
  ASSERT_TRUE(unnamed->save(Storage(*header)));
  EXPECT_FALSE(header->contains("name")) << "an empty name is left out";
  EXPECT_EQ(utf8(header->getString("language")), "de");
}

TEST(SettingsSave, ASavedDocumentLoadsBackIntoAnEqualObject) {
  Held settings(new Settings(text("Doc")));
  settings->getAttributes(text("b"))->setString("text", "hello");
  // This section has no values at all and still has to survive the round trip.
  settings->getAttributes(text("a"));
  Held document(new Attributes);
  ASSERT_TRUE(settings->save(Storage(*document)));

  Held loaded(new Settings(text("Doc")));
  ASSERT_TRUE(loaded->load(Storage(*document)));
  EXPECT_EQ(pathsOf(*loaded), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(utf8(loaded->getAttributes(text("b"))->getString("text")), "hello");
}

TEST(SettingsSection, LoadsWithoutValuesAndMakesThemOnDemand) {
  // Lives on the stack and is not released, unlike the objects kept in Held.
  Attributes stored;
  stored.setString("path", "Bare");
  Held section(new Settings::Section);
  ASSERT_TRUE(section->load(Storage(stored)));
  EXPECT_EQ(utf8(section->getPath()), "Bare");
  // A section loaded without values has null here, so callers of getAttributes on a section must
  // expect it. makeAttributes fills the gap once and then returns the same object.
  EXPECT_EQ(section->getAttributes(), nullptr);
  Attributes* made = section->makeAttributes();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->isEmpty());
  EXPECT_EQ(section->makeAttributes(), made);
}

TEST(SettingsSection, IsStoredUnderItsPersistentName) {
  // The stored name leaves out the enclosing class. It is part of the document format: sections
  // saved under one name would not be recognised under another.
  EXPECT_STREQ(Settings::Section::metaClass.getPersistentName(), "Section");
  EXPECT_STREQ(Settings::Section::metaClass.getClassName(), "Settings::Section");
}

//------------------------------------------------------------------------------------------------
// Auto-save, the user settings and scripts
//------------------------------------------------------------------------------------------------

TEST(SettingsAutoSave, ReachesOnlyObjectsWithTheFlagAndARegistration) {
  // The four objects cover the combinations of flag and registration. Just the first has both and
  // is saved once; the others lack the registration, lack the flag, or had the registration taken
  // back.
  Held saving(new CountingSettings);
  saving->setFlags(saving->getFlags() | Settings::kAutoSave);
  saving->enableAutoSave(true);
  saving->enableAutoSave(true);  // a second registration must not double the save

  Held unregistered(new CountingSettings);
  unregistered->setFlags(unregistered->getFlags() | Settings::kAutoSave);

  Held withoutFlag(new CountingSettings);
  withoutFlag->enableAutoSave(true);

  Held withdrawn(new CountingSettings);
  withdrawn->setFlags(withdrawn->getFlags() | Settings::kAutoSave);
  withdrawn->enableAutoSave(true);
  // A single withdrawal has to suffice, and it leaves the flag set.
  withdrawn->enableAutoSave(false);

  Settings::signalAutoSave();
  EXPECT_EQ(saving->flushes, 1);
  EXPECT_EQ(unregistered->flushes, 0);
  EXPECT_EQ(withoutFlag->flushes, 0);
  EXPECT_EQ(withdrawn->flushes, 0);
}

TEST(SettingsAutoSave, ADestroyedObjectIsNoLongerReached) {
  auto* gone = new CountingSettings;
  gone->setFlags(gone->getFlags() | Settings::kAutoSave);
  gone->enableAutoSave(true);
  // The registration is not taken back by hand, so destroying the object has to remove it. No
  // count can be read afterwards; the test passes if the signal below gets through.
  gone->release();
  Settings::signalAutoSave();  // would reach freed memory if still registered
  SUCCEED();
}

// The object is shared by the process, so the withdrawal at the end lasts beyond this test. It is
// enough to stop saving although kAutoSave stays set, because the signal needs flag and
// registration together.
TEST(SettingsInstance, IsOneAutoSavingXmlSettings) {
  Settings* user = Settings::instance();
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(Settings::instance(), user);
  EXPECT_TRUE(user->isClass(XmlSettings::metaClass));
  EXPECT_TRUE(user->getName().isEmpty());
  EXPECT_EQ(user->getFlags(), Settings::kDefaultFlags | Settings::kAutoSave);
  // Other tests signal auto-save; the user's real settings folder must stay untouched.
  user->enableAutoSave(false);
}

TEST(SettingsScript, GetAttributesHandsOutTheSectionValues) {
  Held settings(new Settings);
  Variant result;
  Variant path;
  path.setString(text("UserOptions"));
  Held call(new Message("getAttributes", path));
  // The section does not exist yet, so the script call creates it; the comparison below then finds
  // the same Attributes through the C++ method.
  ASSERT_TRUE(settings->invokeMethod(result, *call));
  ASSERT_EQ(result.valueType(), VariantRecord::kObject);
  EXPECT_EQ(castObject<Attributes>(result.object), settings->getAttributes(text("UserOptions")));

  Variant number;
  number.setInt(1);
  // A path that is no string, a missing path and an unknown method all make the call fail, in
  // contrast to the registry's getValue, which succeeds with an empty result.
  Held badArgument(new Message("getAttributes", number));
  EXPECT_FALSE(settings->invokeMethod(result, *badArgument));
  Held noArgument(new Message("getAttributes"));
  EXPECT_FALSE(settings->invokeMethod(result, *noArgument));
  Held other(new Message("save"));
  EXPECT_FALSE(settings->invokeMethod(result, *other));
  EXPECT_STREQ(Settings::metaClass.getMethodTable()[0].name, "getAttributes");
}

}  // namespace
}  // namespace QEL
