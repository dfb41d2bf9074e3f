/*
 * Tests how XmlSettings saves, loads and places its XML file, run against real files in a
 * temporary folder. The fixture builds settings objects bound to a path in that folder, and most
 * tests then fill sections, call flush() or restore(), and compare the file text, the folder
 * listing or a second object that loads the same file. Two helpers reach into the process: one
 * wraps the write stream so that it fails after a set number of bytes, the other logs listener
 * calls in order. Tests of the computed location redirect the system folders for their duration
 * and reset them afterwards. Settings and messages sit in Held, while raw pointers from
 * getLocation(), getSection() and getAttributes() are borrowed and are not released here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/storage/attributes.h"
#include "foundation/containers/interfacelist.h"
#include "foundation/messaging/message.h"
#include "foundation/settings/settingslistener.h"
#include "foundation/settings/settingssection.h"
#include "foundation/urls/url.h"
#include "foundation/settings/xmlsettings.h"
#include "foundation/tests/foundationtesting.h"
#include "qel/refcountedobject.h"
#include "qel/logger.h"
#include "qel/systemservice.h"
#include "foundation/tests/urltesting.h"

namespace QEL {
namespace {

using FoundationTesting::Held;
using UrlTesting::posixPath;
using UrlTesting::TemporaryFolder;

// Returning std::string copies the bytes before the temporary MutableCString is destroyed, so
// callers may keep the result.
std::string utf8(const String& text) { return MutableCString::fromString(text, kEncodingUtf8).str(); }
String text(const char* value) { return String(value, kEncodingUtf8); }

// Passes the first `budget` bytes to the file, then fails every write, as a
// full disk or a vanished network share does.
class BudgetStream final : public RefCountedObject<IByteStream> {
 public:
  // Takes over the caller's reference to the file without retaining it; the destructor gives it
  // back.
  BudgetStream(IByteStream* file, int bytes) : inner(file), budget(bytes) {}

  int read(void* destination, int count) override { return inner->read(destination, count); }
  // With a budget of 40, a write of 100 bytes puts 40 into the file and returns -1, and later
  // writes of one byte or more put nothing. A count equal to the budget still passes whole. The
  // partial write matters: it leaves a really truncated file behind, not merely an error code.
  int write(const void* source, int count) override {
    if (count > budget) {
      if (budget > 0) {
        inner->write(source, budget);
      }
      budget = 0;
      return -1;
    }
    budget -= count;
    return inner->write(source, count);
  }
  int tell() override { return inner->tell(); }
  bool isSeekable() override { return inner->isSeekable(); }
  int seek(int offset, int mode) override { return inner->seek(offset, mode); }
  // Null whatever the inner stream offers: a caller holding its buffer could change bytes without
  // being charged for them in write().
  void* getData() override { return nullptr; }
  int getLength() override { return inner->getLength(); }
  // Changing the length or reserving space is passed on and costs no budget; only write() counts
  // bytes.
  bool setLength(int length) override { return inner->setLength(length); }
  bool allocate(int size) override { return inner->allocate(size); }

 private:
  // Private, so the object has to live on the heap and end through its reference count, which is
  // also when the wrapped file is let go.
  ~BudgetStream() override { inner->release(); }

  IByteStream* inner;
  int budget;
};

// Replaces only the opening of the output stream, so flush() otherwise runs the real saving code.
// Each stream it opens starts with the full budget again.
class FailingXmlSettings : public XmlSettings {
 public:
  FailingXmlSettings(const String& documentName, int bytes) : XmlSettings(documentName), budget(bytes) {}

 protected:
  // A null from the base class is passed on as it is, so a file that cannot be opened still looks
  // that way to the caller. Otherwise the wrapper takes over the stream's reference and the caller
  // releases the wrapper alone.
  IByteStream* openWriteStream(const IUrl& file) override {
    IByteStream* stream = XmlSettings::openWriteStream(file);
    return stream != nullptr ? new BudgetStream(stream, budget) : nullptr;
  }

 private:
  int budget;
};

// Writes what it is told into a shared log; counts its references.
class RecordingListener final : public RefCountedObject<ISettingsListener> {
 public:
  // The log is kept by reference, so it must outlive the listener; the tests declare it before the
  // settings that hold the listener.
  RecordingListener(std::string listenerName, std::vector<std::string>& sharedLog)
      : name(std::move(listenerName)), log(sharedLog) {}

  void settingsRestored(Settings* settings) override {
    log.push_back(name + " restored " + utf8(settings->getName()));
  }
  // Every listener writes the same attribute of the same section, so the one called last
  // determines the value that reaches the file.
  void settingsFlushing(Settings* settings) override {
    log.push_back(name + " flushing");
    // What a window-layout listener does: store its state just in time.
    settings->getAttributes(text("Window"))->setString("layout", name.c_str());
  }

 private:
  std::string name;
  std::vector<std::string>& log;
};

class XmlSettingsFiles : public ::testing::Test {
 protected:
  // With an empty folder path, pathOf("Doc.settings") would give "/Doc.settings" and the tests
  // would work in the root of the file system; the assertion stops the test before that.
  void SetUp() override { ASSERT_FALSE(folder.path().empty()); }

  std::string pathOf(const std::string& relative) const { return folder.path() + "/" + relative; }

  // The settings object located at the relative path of the test folder.
  template <class T = XmlSettings, class... Arguments>
  T* located(const std::string& relative, Arguments&&... arguments) {
    // The extra arguments go to the constructor of T, which is how FailingXmlSettings gets its
    // budget. The caller receives the new object's reference and puts it in Held.
    auto* settings = new T(std::forward<Arguments>(arguments)...);
    auto* url = new Url;
    url->fromPosixPath(pathOf(relative).c_str(), IUrlBase::kFile);
    settings->setLocation(url);
    // Gives up the local reference from new; from here on the settings answer for their location
    // themselves.
    url->release();
    return settings;
  }

  // Binary mode keeps the bytes as they are for exact comparison. A missing file reads as an empty
  // string, so comparing with non-empty text also proves that the file exists.
  std::string read(const std::string& relative) const {
    std::ifstream in(pathOf(relative), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }

  // Every entry below the folder, as relative paths, sorted.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
      // std::filesystem::relative resolves symbolic links in both paths first, so a temporary
      // folder that is itself reached through a link still yields short names.
      names.push_back(std::filesystem::relative(entry.path(), folder.path()).string());
    }
    // The iteration order is unspecified; without sorting, the comparisons with fixed lists would
    // depend on the file system.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The test framework builds a new fixture for each test, so no test sees the files of another.
  TemporaryFolder folder;
};

//------------------------------------------------------------------------------------------------
// The file and its location
//------------------------------------------------------------------------------------------------

TEST_F(XmlSettingsFiles, ValuesSurviveTheFileWithTheirTypes) {
  {
    Held settings(located("AmpDoc.settings", text("AmpDoc")));
    Attributes* amp = settings->getAttributes(text("AmpManager"));
    Variant one;
    one.setInt(1);
    amp->setAttribute("autoConnect", one, 0);
    amp->setString("revision", "012");  // a text the parser would turn into another number text
    amp->setString("count", "12");      // values have no stored type: this one comes back a number
    amp->setString("title", "Amp \"One\" <&>");
    // Asking for the attributes creates the section, which is enough for it to be written although
    // it holds no value.
    settings->getAttributes(text("Empty"));
    settings->getAttributes(text("UserOptions"))->setString("theme", "dark");
    ASSERT_TRUE(settings->flush());
  }

  const std::string file = read("AmpDoc.settings");
  // Looks for fragments rather than the whole text, which leaves the order of XML attributes and
  // the white space free to change.
  EXPECT_NE(file.find("<Settings"), std::string::npos);
  EXPECT_NE(file.find("xmlns:x=\"http://gearbay.app/xml/qel\""), std::string::npos);
  EXPECT_NE(file.find("name=\"AmpDoc\""), std::string::npos);
  EXPECT_NE(file.find("version=\"1\""), std::string::npos);
  // Nothing here sets a language, and then the attribute has to be absent, not written with an
  // empty value.
  EXPECT_EQ(file.find("language="), std::string::npos);
  const size_t amp = file.find("<Section path=\"AmpManager\">");
  const size_t empty = file.find("<Section path=\"Empty\">");
  const size_t options = file.find("<Section path=\"UserOptions\">");
  // The positions must be found before they are compared: npos is the largest size_t and would
  // make a missing section look like one that comes late.
  ASSERT_NE(amp, std::string::npos);
  ASSERT_NE(empty, std::string::npos);
  ASSERT_NE(options, std::string::npos);
  EXPECT_LT(amp, empty);
  EXPECT_LT(empty, options);
  // The search starts at the Empty section. UserOptions after it holds a value, so a childless
  // element without values can only belong to Empty.
  EXPECT_NE(file.find("<Attributes/>", empty), std::string::npos) << "an empty section keeps its element";

  Held loaded(located("AmpDoc.settings", text("AmpDoc")));
  ASSERT_TRUE(loaded->restore());
  Attributes* values = loaded->getSection(text("AmpManager"))->getAttributes();
  ASSERT_NE(values, nullptr);
  Variant value;
  ASSERT_TRUE(values->getAttribute(value, "autoConnect"));
  EXPECT_EQ(value.valueType(), VariantRecord::kInt);
  EXPECT_EQ(value.intValue, 1);
  // By XmlArchive's rule "012" parses as 12, whose text "12" differs, so a marker character goes
  // in front of it in the file and reading drops the marker and keeps a text. "12" parses to a
  // number with the same text, gets no marker and returns as an integer.
  ASSERT_TRUE(values->getAttribute(value, "revision"));
  EXPECT_EQ(value.valueType(), VariantRecord::kString);
  EXPECT_EQ(utf8(values->getString("revision")), "012");
  ASSERT_TRUE(values->getAttribute(value, "count"));
  EXPECT_EQ(value.valueType(), VariantRecord::kInt);
  EXPECT_EQ(utf8(values->getString("title")), "Amp \"One\" <&>");
  // getSection() does not create what is absent, so a non-null list here was really loaded from
  // the file.
  ASSERT_NE(loaded->getSection(text("Empty"))->getAttributes(), nullptr);
  EXPECT_TRUE(loaded->getSection(text("Empty"))->getAttributes()->isEmpty());
  EXPECT_EQ(utf8(loaded->getAttributes(text("UserOptions"))->getString("theme")), "dark");
}

// A section may lack its Attributes element altogether. It then loads as a section whose attribute
// list is null until getAttributes() makes one.
TEST_F(XmlSettingsFiles, SectionWithoutAttributesElementLoadsWithoutValues) {
  // The temporary stream is destroyed at the end of this statement, which writes out and closes
  // the file before restore() opens it.
  std::ofstream(pathOf("Doc.settings"))
      << "<?xml version=\"1.0\"?>\n"
         "<Settings name=\"Doc\" version=\"1\">"
         "<Section path=\"Bare\"/><Section path=\"Full\"><Attributes k=\"v\"/></Section>"
         "</Settings>";
  Held settings(located("Doc.settings", text("Doc")));
  ASSERT_TRUE(settings->restore());
  // Has to come before the getAttributes() call for the same section, which would create the list
  // and hide the null.
  EXPECT_EQ(settings->getSection(text("Bare"))->getAttributes(), nullptr);
  Attributes* made = settings->getAttributes(text("Bare"));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->isEmpty());
  EXPECT_EQ(utf8(settings->getAttributes(text("Full"))->getString("k")), "v");
}

// Points the four settings folders into the test folder, so that the location can be computed from
// flags and names without touching the user's real settings. None of these folders is created
// here; saving has to do that.
class XmlSettingsLocation : public XmlSettingsFiles {
 protected:
  void SetUp() override {
    // The base goes first: its check of the temporary folder must pass before paths are built from
    // it.
    XmlSettingsFiles::SetUp();
    QELSetSystemFolder(SystemFolder::kSettings, pathOf("sett").c_str());
    QELSetSystemFolder(SystemFolder::kAppSettings, pathOf("apps").c_str());
    QELSetSystemFolder(SystemFolder::kCompanySettings, pathOf("company").c_str());
    QELSetSystemFolder(SystemFolder::kCommonSettings, pathOf("common").c_str());
  }
  // The system folders are set for the whole process, so null is put back for each kind; otherwise
  // later tests could be led into a temporary folder that is gone.
  void TearDown() override {
    for (uint32_t kind : {SystemFolder::kSettings, SystemFolder::kAppSettings, SystemFolder::kCompanySettings,
                          SystemFolder::kCommonSettings}) {
      QELSetSystemFolder(kind, nullptr);
    }
  }
};

// The rules the table covers: one folder name is enough to put the file below the general settings
// folder, whatever the folder flags say. Without names the common flag wins over the company flag,
// and with neither the application folder is used. An empty name or ".." becomes UserSettings, and
// the separators in "a/b:c" turn into underscores, so a document name cannot lead out of its
// folder.
TEST_F(XmlSettingsLocation, FollowsTheFolderNamesTheFlagsAndTheName) {
  struct Case {
    uint32_t flags;
    const char* first;
    const char* second;
    const char* name;
    const char* expected;
  };
  constexpr uint32_t kDefault = Settings::kDefaultFlags;
  const Case cases[] = {
      {kDefault, "", "", "", "apps/UserSettings.settings"},
      {kDefault, "", "", "PluginPresentation", "apps/PluginPresentation.settings"},
      {kDefault | Settings::kCompanyFolder, "", "", "Doc", "company/Doc.settings"},
      {kDefault | Settings::kCommonFolder | Settings::kCompanyFolder, "", "", "Doc", "common/Doc.settings"},
      {kDefault | Settings::kCommonFolder, "Vendor", "", "Doc", "sett/Vendor/Doc.settings"},
      {kDefault, "Vendor", "Product", "Doc", "sett/Vendor/Product/Doc.settings"},
      {kDefault, "", "Product", "Doc", "sett/Product/Doc.settings"},
      {kDefault, "", "", "a/b:c", "apps/a_b_c.settings"},
      {kDefault, "", "", "..", "apps/UserSettings.settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // A new object for each row, with flags and folder names set before the first getLocation(),
    // because the URL computed by that call is kept.
    Held settings(new XmlSettings(text(c.name)));
    settings->setFlags(c.flags);
    settings->setFolderNames(text(c.first), text(c.second));
    IUrl* location = settings->getLocation();
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(posixPath(*location), pathOf(c.expected));
    EXPECT_EQ(location->getType(), IUrlBase::kFile);
    EXPECT_EQ(utf8(location->getFileType().mimeType), "text/xml");
    // Compares pointers, not contents: a second call must hand out the same borrowed URL object.
    EXPECT_EQ(settings->getLocation(), location) << "computed once";
  }
}

// Saves below a root folder that does not exist yet, then finds the file again from the same names
// alone, without an explicit location.
TEST_F(XmlSettingsLocation, FirstSaveMakesTheFoldersAndRestoreReadsItBack) {
  {
    Held settings(new XmlSettings(text("Doc")));
    settings->setFolderNames(text("Vendor"), text("Product"));
    settings->getAttributes(text("s"))->setString("k", "v");
    ASSERT_TRUE(settings->flush());
  }
  // The exact listing also shows that the application, company and common folders are not created
  // when the path does not use them.
  EXPECT_EQ(listing(), (std::vector<std::string>{"sett", "sett/Vendor", "sett/Vendor/Product",
                                                 "sett/Vendor/Product/Doc.settings"}));
  Held again(new XmlSettings(text("Doc")));
  again->setFolderNames(text("Vendor"), text("Product"));
  ASSERT_TRUE(again->restore());
  EXPECT_EQ(utf8(again->getAttributes(text("s"))->getString("k")), "v");
}

//------------------------------------------------------------------------------------------------
// Restoring
//------------------------------------------------------------------------------------------------

TEST_F(XmlSettingsFiles, MissingFileIsNoErrorAndChangesNothing) {
  // An absent file is the normal state on a first start, so restore() reports success; it must
  // still leave existing sections alone and call no listener.
  std::vector<std::string> log;
  Held settings(located("Missing.settings", text("Doc")));
  settings->getAttributes(text("Kept"))->setString("k", "v");
  // addListener() takes over the reference from new, so nothing is released here.
  settings->addListener(new RecordingListener("a", log));
  EXPECT_TRUE(settings->restore());
  EXPECT_EQ(utf8(settings->getAttributes(text("Kept"))->getString("k")), "v");
  EXPECT_TRUE(log.empty()) << "nothing was restored";
}

// Each row writes one document and restores it over a section named Old. Success replaces the
// sections, takes the file's version and tells the listener once; refusal changes none of these.
// The version check depends on the flags: version 2 is refused with the default ones but accepted
// with kMatchName alone.
TEST_F(XmlSettingsFiles, RefusedOrDamagedFilesLeaveTheSectionsAsTheyWere) {
  struct Case {
    const char* label;
    uint32_t flags;
    const char* content;
    bool restored;
    int versionAfter;
  };
  constexpr uint32_t kDefault = Settings::kDefaultFlags;
  const Case cases[] = {
      {"newer version", kDefault, "<Settings name=\"Doc\" version=\"2\"><Section path=\"New\"/></Settings>", false, 1},
      {"newer version taken", Settings::kMatchName,
       "<Settings name=\"Doc\" version=\"2\"><Section path=\"New\"/></Settings>", true, 2},
      {"no version", kDefault, "<Settings name=\"Doc\"><Section path=\"New\"/></Settings>", false, 1},
      {"other name", kDefault, "<Settings name=\"Other\" version=\"1\"><Section path=\"New\"/></Settings>", false, 1},
      {"other root", kDefault, "<Options name=\"Doc\" version=\"1\"><Section path=\"New\"/></Options>", false, 1},
      {"cut short", kDefault, "<Settings name=\"Doc\" version=\"1\"><Section path=\"New\">", false, 1},
      {"not XML", kDefault, "name=Doc\nversion=1\n", false, 1},
      {"empty file", kDefault, "", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::ofstream(pathOf("Doc.settings"), std::ios::trunc) << c.content;
    std::vector<std::string> log;
    Held settings(located("Doc.settings", text("Doc")));
    settings->setFlags(c.flags);
    settings->getAttributes(text("Old"))->setString("k", "v");
    settings->addListener(new RecordingListener("a", log));

    EXPECT_EQ(settings->restore(), c.restored);
    EXPECT_EQ(settings->getVersion(), c.versionAfter);
    EXPECT_EQ(settings->getSection(text("New")) != nullptr, c.restored);
    // Old has to vanish on success: restoring replaces the sections and does not merge the file
    // into them.
    EXPECT_EQ(settings->getSection(text("Old")) == nullptr, c.restored);
    if (!c.restored) {
      EXPECT_EQ(utf8(settings->getAttributes(text("Old"))->getString("k")), "v");
    }
    EXPECT_EQ(log.size(), c.restored ? 1u : 0u);
  }
}

// A document that does not load is the user's last copy of every section:
// it is copied aside, with a warning in the log, before a save replaces it.
TEST_F(XmlSettingsFiles, AFileThatDoesNotLoadIsKeptAsideBeforeASaveReplacesIt) {
  // Two ways not to load: this text breaks off inside a tag, while the next is well-formed but
  // carries version 7, which the default flags refuse. Both must be preserved, since a newer
  // version's file is as valuable to its user as a damaged one.
  const std::string damaged = "<Settings name=\"Doc\" version=\"1\"><Section path=\"Mine\"><Attributes a=\"1\"";
  const std::string newer = "<Settings name=\"Doc\" version=\"7\"><Section path=\"Later\"/></Settings>";
  ILogger* logger = QELGetLogger();
  struct Round {
    const std::string& content;
    const char* copy;
  };
  // In the second round the first copy's name is already taken by other content, so the new copy
  // gets a number instead of overwriting it.
  const Round rounds[] = {{damaged, "Doc (damaged).settings"}, {newer, "Doc (damaged) 2.settings"}};
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.copy);
    std::ofstream(pathOf("Doc.settings"), std::ios::trunc | std::ios::binary) << round.content;
    Held settings(located("Doc.settings", text("Doc")));
    // The logger is shared by the process; emptying it first makes the count of one entry below
    // belong to this restore() alone.
    logger->clear();
    EXPECT_FALSE(settings->restore());
    // Checked before flush(): the copy is made by the failed load itself, not put off until the
    // save.
    ASSERT_EQ(read(round.copy), round.content);
    ASSERT_EQ(logger->countEntries(), 1);
    LogEventRecord entry;
    ASSERT_TRUE(logger->getEntry(entry, 0));
    EXPECT_EQ(entry.severity, 1);
    EXPECT_NE(utf8(String(entry.message)).find(pathOf(round.copy)), std::string::npos) << utf8(String(entry.message));

    settings->getAttributes(text("s"))->setString("k", "new");
    ASSERT_TRUE(settings->flush());
    EXPECT_NE(read("Doc.settings").find("k=\"new\""), std::string::npos);
    EXPECT_EQ(read(round.copy), round.content) << "the copy outlives the save";
  }
  // A space sorts before a full stop, so the numbered copy comes ahead of the first one.
  EXPECT_EQ(listing(), (std::vector<std::string>{"Doc (damaged) 2.settings", "Doc (damaged).settings", "Doc.settings"}));
  logger->clear();
}

TEST_F(XmlSettingsFiles, ListenersHearRestoreAndFlushInOrderAndAreReleased) {
  std::ofstream(pathOf("Doc.settings")) << "<Settings name=\"Doc\" version=\"1\"/>";
  std::vector<std::string> log;
  auto* first = new RecordingListener("first", log);
  auto* second = new RecordingListener("second", log);
  first->retain();  // the test's own, to see the settings let go of theirs
  {
    Held settings(located("Doc.settings", text("Doc")));
    settings->addListener(first);
    settings->addListener(second);
    // A root element without sections is still a complete document, so this counts as a restore
    // and the listeners are told.
    ASSERT_TRUE(settings->restore());
    ASSERT_TRUE(settings->flush());
  }
  EXPECT_EQ(log, (std::vector<std::string>{"first restored Doc", "second restored Doc", "first flushing",
                                           "second flushing"}));
  // Both listeners write the same attribute. Finding "second" shows that they are called in the
  // order they were added and that the document is written only after the last has stored its
  // state.
  EXPECT_NE(read("Doc.settings").find("layout=\"second\""), std::string::npos)
      << "what the listeners store while flushing is in the file";
  // release() returns the number of references left. Zero means that the test held the last one
  // and the settings had dropped theirs.
  EXPECT_EQ(first->release(), 0u);
}

//------------------------------------------------------------------------------------------------
// Saving never loses the previous file
//------------------------------------------------------------------------------------------------

TEST_F(XmlSettingsFiles, SavingReplacesTheFileAndLeavesNothingElse) {
  // Saves twice, so the second flush() has an existing file to replace; the listing then shows
  // that no temporary file or old version stays beside it.
  Held settings(located("Doc.settings", text("Doc")));
  settings->getAttributes(text("s"))->setString("k", "first");
  ASSERT_TRUE(settings->flush());
  settings->getAttributes(text("s"))->setString("k", "second");
  ASSERT_TRUE(settings->flush());
  EXPECT_NE(read("Doc.settings").find("k=\"second\""), std::string::npos);
  EXPECT_EQ(listing(), std::vector<std::string>{"Doc.settings"});
}

TEST_F(XmlSettingsFiles, AWriteThatFailsMidwayKeepsTheOldFile) {
  {
    Held original(located("Doc.settings", text("Doc")));
    original->getAttributes(text("s"))->setString("k", "precious");
    ASSERT_TRUE(original->flush());
  }
  const std::string before = read("Doc.settings");
  // Makes sure that the document is longer than the budgets of 40 and 90, so those rounds break
  // off inside it and not after its end.
  ASSERT_GT(before.size(), 100u);

  for (int budget : {0, 1, 40, 90, 200}) {
    SCOPED_TRACE(budget);
    Held failing(located<FailingXmlSettings>("Doc.settings", text("Doc"), budget));
    failing->getAttributes(text("s"))->setString("k", "replacement");
    // The 300 characters of this value alone exceed the largest budget of 200, so flush() has to
    // fail in every round.
    failing->getAttributes(text("t"))->setString("long", std::string(300, 'x').c_str());
    EXPECT_FALSE(failing->flush());
    EXPECT_EQ(read("Doc.settings"), before);
    EXPECT_EQ(listing(), std::vector<std::string>{"Doc.settings"}) << "no temporary file is left";
  }

  // A budget of 1,048,576 bytes is never used up here. Success with the same wrapper shows that
  // the failures above come from the limit and not from the wrapping.
  Held enough(located<FailingXmlSettings>("Doc.settings", text("Doc"), 1 << 20));
  enough->getAttributes(text("s"))->setString("k", "replacement");
  EXPECT_TRUE(enough->flush()) << "the hook itself lets a whole document through";
  EXPECT_NE(read("Doc.settings").find("replacement"), std::string::npos);
}

// A save whose process died left its temporary file behind: the next save
// or load clears it, while one young enough to be another process's save
// at work stays.
TEST_F(XmlSettingsFiles, TemporaryFilesOfSavesThatDiedAreCleared) {
  namespace fs = std::filesystem;
  // Both names have the full pattern of a save's temporary file and differ only in age. The notes
  // file below is older than either but shares just the prefix, so it must survive: age alone is
  // no reason to delete.
  const char* const stale = "tempfile-0A1B2C3D-0000-4000-8000-00000000000F";
  const char* const young = "tempfile-0A1B2C3D-0000-4000-8000-000000000010";
  auto leave = [&](const char* name, std::chrono::seconds age) {
    std::ofstream(pathOf(name)) << "<?xml version=\"1.0\"?>\n<Settings";
    // Set after the temporary stream has closed, since writing the content would bring the time
    // back to now. The clock is the file system's own, as last_write_time requires.
    fs::last_write_time(pathOf(name), fs::file_time_type::clock::now() - age);
  };
  std::ofstream(pathOf("tempfile-notes.txt")) << "a user's own file";
  fs::last_write_time(pathOf("tempfile-notes.txt"), fs::file_time_type::clock::now() - std::chrono::hours(24));

  // One hour counts as abandoned and five seconds as possibly still in use; the test leaves open
  // where between them the limit lies.
  leave(stale, std::chrono::hours(1));
  leave(young, std::chrono::seconds(5));
  Held settings(located("Doc.settings", text("Doc")));
  settings->getAttributes(text("s"))->setString("k", "v");
  ASSERT_TRUE(settings->flush());
  EXPECT_EQ(listing(), (std::vector<std::string>{"Doc.settings", young, "tempfile-notes.txt"}));

  // The save above has removed the stale file, so it is put back to show that loading alone clears
  // it too.
  leave(stale, std::chrono::hours(1));
  Held reader(located("Doc.settings", text("Doc")));
  ASSERT_TRUE(reader->restore());
  EXPECT_EQ(listing(), (std::vector<std::string>{"Doc.settings", young, "tempfile-notes.txt"}));
}

TEST_F(XmlSettingsFiles, SavingKeepsTheFilesModeAndALinkStaysALink) {
  namespace fs = std::filesystem;
  Held settings(located("Doc.settings", text("Doc")));
  settings->getAttributes(text("s"))->setString("k", "first");
  ASSERT_TRUE(settings->flush());
  // Narrows the file to its owner. A save that swaps in a newly created file would otherwise fall
  // back to default permissions and could open private settings to other users.
  fs::permissions(pathOf("Doc.settings"), fs::perms::owner_read | fs::perms::owner_write);
  settings->getAttributes(text("s"))->setString("k", "second");
  ASSERT_TRUE(settings->flush());
  EXPECT_EQ(fs::status(pathOf("Doc.settings")).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  // The settings file kept in a dotfiles folder and linked into place.
  fs::create_directories(pathOf("dotfiles"));
  fs::rename(pathOf("Doc.settings"), pathOf("dotfiles/Doc.settings"));
  // The link's target is relative and is resolved from the link's own folder, so saving must not
  // read it against the current directory.
  fs::create_symlink("dotfiles/Doc.settings", pathOf("Doc.settings"));
  settings->getAttributes(text("s"))->setString("k", "third");
  ASSERT_TRUE(settings->flush());
  // Renaming a new file over the link would replace the link with a plain file and leave the one
  // in dotfiles outdated; the save has to write to where the link leads.
  EXPECT_TRUE(fs::is_symlink(pathOf("Doc.settings")));
  EXPECT_NE(read("dotfiles/Doc.settings").find("k=\"third\""), std::string::npos);
  EXPECT_EQ(fs::status(pathOf("dotfiles/Doc.settings")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // The link lists under the path it leads to; nothing else is left.
  EXPECT_EQ(listing(), (std::vector<std::string>{"dotfiles", "dotfiles/Doc.settings", "dotfiles/Doc.settings"}));
}

TEST_F(XmlSettingsFiles, AFolderThatCannotBeWrittenFailsTheSave) {
  // A plain file stands where the path needs a folder, so "blocker/sub" cannot be created,
  // whatever rights the test runs with.
  std::ofstream(pathOf("blocker")) << "a file where a folder should be";
  Held settings(located("blocker/sub/Doc.settings", text("Doc")));
  settings->getAttributes(text("s"));
  EXPECT_FALSE(settings->flush());
  EXPECT_EQ(listing(), std::vector<std::string>{"blocker"});
}

TEST_F(XmlSettingsFiles, ATargetThatIsAFolderFailsTheSaveAndStays) {
  // The inner folder keeps the target from being empty, so the listing would reveal a save that
  // cleared the folder to make room for its file.
  std::filesystem::create_directories(pathOf("Doc.settings/inner"));
  Held settings(located("Doc.settings", text("Doc")));
  settings->getAttributes(text("s"));
  EXPECT_FALSE(settings->flush());
  EXPECT_EQ(listing(), (std::vector<std::string>{"Doc.settings", "Doc.settings/inner"}));
}

//------------------------------------------------------------------------------------------------
// The signals
//------------------------------------------------------------------------------------------------

TEST_F(XmlSettingsFiles, AutoSaveSignalWritesTheFile) {
  // Saving on the signal takes both the kAutoSave flag and enableAutoSave(true). The second object
  // has only the latter, so its file must not appear.
  Held saving(located("Saving.settings", text("Saving")));
  saving->setFlags(saving->getFlags() | Settings::kAutoSave);
  saving->enableAutoSave(true);
  saving->getAttributes(text("s"))->setString("k", "v");
  Held quiet(located("Quiet.settings", text("Quiet")));
  quiet->enableAutoSave(true);

  // A static call that names no object: it has to reach each settings object that takes part.
  Settings::signalAutoSave();
  EXPECT_EQ(listing(), std::vector<std::string>{"Saving.settings"});
  EXPECT_NE(read("Saving.settings").find("k=\"v\""), std::string::npos);
}

TEST_F(XmlSettingsFiles, BackupHandsOutACopyOfTheLocation) {
  Held settings(located("Doc.settings", text("Doc")));
  // Sends the request the way a sender would, as a message whose argument is the list to be
  // filled.
  auto backup = [&](const Variant& argument) {
    Held message(new Message(Settings::kBackupSettings, argument));
    settings->notify(nullptr, message.get());
  };
  Held list(new InterfaceList);
  Variant listArgument;
  listArgument.setObject(list->asInterfaceList(), false);

  backup(listArgument);
  EXPECT_TRUE(list->isEmpty()) << "only with flag bit 5";

  settings->setFlags(settings->getFlags() | Settings::kBackup);
  // An object that is no list, a number and a message without an argument: each must be passed
  // over although the backup flag is now set.
  Held notAList(new Attributes);
  Variant objectArgument;
  objectArgument.setObject(notAList->asUnknown(), false);
  Variant number;
  number.setInt(3);
  backup(objectArgument);
  backup(number);
  Held bare(new Message(Settings::kBackupSettings));
  settings->notify(nullptr, bare.get());
  EXPECT_TRUE(list->isEmpty());

  backup(listArgument);
  ASSERT_FALSE(list->isEmpty());
  IUrl* handed = nullptr;
  // The query yields a reference of its own, which is why the URL is released at the end of the
  // test.
  ASSERT_EQ(queryInterfaceOf(list->getFirst(), &handed), kResultOk);
  // A different object with an equal value: whoever receives the list can change its URL without
  // moving the settings file.
  EXPECT_NE(handed, settings->getLocation()) << "a copy, not the settings' own";
  EXPECT_TRUE(handed->isEqual(*settings->getLocation(), true));
  handed->release();
}

}  // namespace
}  // namespace QEL
