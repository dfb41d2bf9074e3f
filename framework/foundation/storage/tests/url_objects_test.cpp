// Url as a framework object: file types, storage, scripting, UrlWithTitle
// and Boxed::FileType, and the file services a Url reaches.
#include <gtest/gtest.h>

#include <string>

#include "foundation/tests/containerfakes.h"
#include "foundation/storage/attributes.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/object/storage.h"
#include "foundation/urls/url.h"
#include "foundation/urls/urlboxedfiletype.h"
#include "foundation/urls/urlwithtitle.h"
#include "foundation/text/variant.h"
#include "foundation/tests/foundationtesting.h"
#include "qel/filetypes.h"
#include "qel/locale.h"
#include "qel/systemservice.h"
#include "qel/textvalues.h"
#include "foundation/tests/urltesting.h"

namespace QEL {
namespace {

using ContainerTesting::FakeMessage;
using ContainerTesting::intValue;
using ContainerTesting::objectValue;
using ContainerTesting::textValue;
using FoundationTesting::Held;
using UrlTesting::TemporaryFolder;
using UrlTesting::textOf;
using UrlTesting::urlText;
using UrlTesting::utf8;

constexpr int kFile = IUrlBase::kFile;
constexpr int kFolder = IUrlBase::kFolder;

// An empty field still leaves its bar, so a type without any text reads "||" and one comparison
// checks all three texts.
std::string describe(const FileType& type) {
  return textOf(type.description) + "|" + textOf(type.extension) + "|" + textOf(type.mimeType);
}

// ---------------------------------------------------------------------------
// File types

TEST(UrlFileType, LooksTheTypeUpOnceAndForgetsItWhenThePathChanges) {
  // The capitals of "XML" don't hinder the lookup, and the answer carries the registered spelling
  // "xml".
  Url url(utf8("file:///home/u/Settings.XML"));
  EXPECT_EQ(describe(url.getFileType()), "XML File|xml|text/xml");
  // The type has already been asked for once, so an answer kept from the first lookup would still
  // say "XML File" here.
  url.setName(utf8("photo.png"), kFile);
  EXPECT_EQ(describe(url.getFileType()), "PNG Image|png|image/png");
  // No type is found for this extension, so description and MIME type stay empty. "WAV" itself
  // comes back in lower case.
  url.setExtension(utf8("WAV"), true);
  EXPECT_EQ(describe(url.getFileType()), "|wav|") << "unknown types keep the extension";
  url.setUrl(utf8("file:///home/u/README"), kFile);
  EXPECT_EQ(describe(url.getFileType()), "||");
  // The name ends in ".png", but the kind decides first: a folder gets no type whatever its name
  // looks like.
  url.setUrl(utf8("file:///home/u/pictures.png"), kFolder);
  EXPECT_EQ(describe(url.getFileType()), "||") << "a folder has no type";
}

TEST(UrlFileType, DisplayNameGivesTheExtensionOfANameWithoutOne) {
  // The path's own name "blob" has no extension, so the one in the DisplayName parameter is used.
  // Unlike an extension from the path it keeps its capitals, and the other two texts stay empty.
  Url url(utf8("package://id/blob?DisplayName=Lead%20Tone.Json"));
  EXPECT_EQ(describe(url.getFileType()), "|Json|");
  Url noDot(utf8("package://id/blob?DisplayName=Lead"));
  EXPECT_EQ(describe(noDot.getFileType()), "||");
}

TEST(UrlFileType, SetFileTypeSetsTheExtensionAndMakesAFile) {
  const FileType settings("User Settings", "settings", "text/xml");
  Url url(utf8("file:///cfg/Gearbay.xml"));
  // The text has no closing slash, so the kind is given explicitly. Starting as a folder makes the
  // later check for kFile prove that setFileType changed the kind.
  url.setUrl(utf8("file:///cfg/Gearbay.xml"), kFolder);
  // With true the present extension gives way: "Gearbay.xml" becomes "Gearbay.settings", not
  // "Gearbay.xml.settings".
  url.setFileType(settings, true);
  EXPECT_EQ(urlText(url), "file:///cfg/Gearbay.settings");
  EXPECT_EQ(url.getType(), kFile);
  EXPECT_EQ(describe(url.getFileType()), "User Settings|settings|text/xml");
  // Its own type handed back in survives the setExtension on the way.
  url.setFileType(url.getFileType(), false);
  EXPECT_EQ(urlText(url), "file:///cfg/Gearbay.settings");
  EXPECT_EQ(describe(url.getFileType()), "User Settings|settings|text/xml");
}

TEST(UrlFileType, ValueConstructionAndClearing) {
  // A null text is accepted and reads the same as an empty one.
  FileType type(nullptr, "", "image/png");
  EXPECT_EQ(describe(type), "||image/png");
  const FileTypeRecord* json = QELGetFileTypeRegistry()->getFileTypeOfKind(FileTypeKind::kJson);
  // The record is dereferenced just below, so the test has to stop here when the registry has none
  // for this kind.
  ASSERT_NE(json, nullptr);
  type = FileType(*json);
  EXPECT_EQ(describe(type), "JSON File|json|application/json");
  type.clear();
  EXPECT_EQ(describe(type), "||");
}

// ---------------------------------------------------------------------------
// Storage

TEST(UrlStorage, SavesTypeAndTextWithParametersAndLoadsThemBack) {
  Attributes list;
  Storage storage(list);
  Url saved(utf8("file:///home/u/docs?sort=name"));
  // Saving a folder writes the closing slash that this text lacks, in front of the parameters:
  // "docs?sort=name" is stored as "docs/?sort=name".
  saved.setUrl(utf8("file:///home/u/docs?sort=name"), kFolder);
  ASSERT_TRUE(saved.save(storage));
  EXPECT_EQ(list.getInt("type"), kFolder);
  EXPECT_EQ(textOf(list.getString("url")), "file:///home/u/docs/?sort=name");

  // Starts empty, so both the kind and the text compared below must come from the list.
  Url loaded;
  ASSERT_TRUE(loaded.load(storage));
  EXPECT_TRUE(loaded.isEqual(saved, true));
}

// Names may hold "?" and "%": stored, such a Url must come back whole and
// not as a shorter path with parameters.
TEST(UrlStorage, PathsHoldingQuestionMarksAndPercentSignsComeBackEqual) {
  // The path is the plain file name as the system knows it; the stored text is its Url form before
  // the parameters are added.
  struct Case {
    const char* path;
    const char* stored;
  };
  // Only "?" and "%" are escaped. In the third case the name itself contains "%3F": its "%"
  // becomes "%25", giving "a%253Fb", so decoding once returns "a%3Fb" and not "a?b". The "=" and
  // "&" of the last case stay as they are.
  const Case cases[] = {
      {"/tmp/what?.txt", "file:///tmp/what%3F.txt"},
      {"/tmp/100%.txt", "file:///tmp/100%25.txt"},
      {"/tmp/a%3Fb", "file:///tmp/a%253Fb"},
      {"/tmp/?x=1&y", "file:///tmp/%3Fx=1&y"},
  };
  for (const Case& c : cases) {
    Url saved;
    saved.fromPosixPath(c.path, kFile);
    // Real parameters put an unescaped "?" behind the escaped one, so loading has to split the
    // text at the right place: "what%3F.txt?sort=name" is the name "what?.txt" plus one parameter.
    saved.setParameterString(utf8("sort=name"));
    Attributes list;
    ASSERT_TRUE(saved.save(Storage(list)));
    EXPECT_EQ(textOf(list.getString("url")), std::string(c.stored) + "?sort=name");
    Url loaded;
    ASSERT_TRUE(loaded.load(Storage(list)));
    EXPECT_TRUE(loaded.isEqual(saved, true)) << c.path;
    // The name is checked by itself as well: a path cut at its question mark would give "what"
    // instead of "what?.txt".
    String name;
    loaded.getName(name, true);
    String savedName;
    saved.getName(savedName, true);
    EXPECT_EQ(textOf(name), textOf(savedName)) << c.path;
  }
  // A "%" that spells neither of the two stays as written.
  Url other;
  other.setUrl(utf8("file:///tmp/50%41%"), kFile);
  // The path comes without its leading slash. Decoding every escape would have turned "%41" into
  // "A" and given "tmp/50A%".
  EXPECT_EQ(textOf(other.getPath()), "tmp/50%41%");
}

TEST(UrlStorage, AMissingTypeIsDetectedFromTheText) {
  // A closing slash means a folder and its absence a file; an empty text counts as a folder.
  const struct {
    const char* text;
    int type;
  } cases[] = {{"file:///a/", kFolder}, {"file:///a", kFile}, {"", kFolder}};
  for (const auto& c : cases) {
    Attributes list;
    list.setAttribute("url", textValue(c.text), 0);
    // The Url already holds another location, so load has to replace what is there and not just
    // fill an empty object.
    Url url(utf8("memory:///x"));
    ASSERT_TRUE(url.load(Storage(list)));
    EXPECT_EQ(url.getType(), c.type) << c.text;
  }
  // A text the settings parser turned into a number still loads as text.
  Attributes list;
  list.setAttribute("url", intValue(42), 0);
  Url url;
  url.load(Storage(list));
  // A text with neither protocol nor slash is read as a host name, which is where the digits of
  // the number 42 turn up.
  EXPECT_EQ(textOf(url.getHostName()), "42");
}

TEST(UrlStorage, AccessGrantsDoNotTravelWithTheUrl) {
  Attributes list;
  list.setAttribute("type", intValue(kFile), 0);
  // The access parameter stands first, so removing it must also leave a well-formed rest:
  // "?keep=1" and no stray "&".
  list.setAttribute("url", textValue("file:///a.txt?SecurityAccessData=abc&keep=1"), 0);
  Url url;
  ASSERT_TRUE(url.load(Storage(list)));
  EXPECT_EQ(urlText(url), "file:///a.txt?keep=1");
}

TEST(UrlStorage, WithoutAListNothingLoadsOrSaves) {
  Url url(utf8("file:///a"));
  // A Storage made without arguments has no attribute list. Each class has to answer false in both
  // directions instead of using the missing list.
  EXPECT_FALSE(url.save(Storage()));
  EXPECT_FALSE(url.load(Storage()));
  UrlWithTitle titled;
  EXPECT_FALSE(titled.save(Storage()));
  EXPECT_FALSE(titled.load(Storage()));
  Boxed::FileType boxed;
  EXPECT_FALSE(boxed.save(Storage()));
  EXPECT_FALSE(boxed.load(Storage()));
}

// ---------------------------------------------------------------------------
// UrlWithTitle

TEST(UrlWithTitle, TitleIsStoredButNotCompared) {
  const Url location(utf8("file:///themes/Dark.xml"));
  UrlWithTitle titled(location, utf8("Dark Theme"));
  Attributes list;
  // The title goes into the same list as the attributes of the plain Url, under a key of its own.
  ASSERT_TRUE(titled.save(Storage(list)));
  EXPECT_EQ(textOf(list.getString("title")), "Dark Theme");
  EXPECT_EQ(textOf(list.getString("url")), "file:///themes/Dark.xml");

  UrlWithTitle loaded;
  ASSERT_TRUE(loaded.load(Storage(list)));
  EXPECT_EQ(textOf(loaded.getTitle()), "Dark Theme");
  // The argument is a plain Url without any title, so equality here rests on the location and not
  // on the class.
  EXPECT_TRUE(loaded.equals(location));
  EXPECT_TRUE(UrlWithTitle(location, utf8("Other")).equals(titled));
}

TEST(UrlWithTitle, ShowsItsTitleOrElseTheName) {
  UrlWithTitle titled(Url(utf8("file:///themes/Dark.xml")), utf8("Dark Theme"));
  String text;
  ASSERT_TRUE(titled.toString(text));
  EXPECT_EQ(textOf(text), "Dark Theme");
  // An empty title makes toString fall back to the name in the path, extension included.
  titled.setTitle(String());
  ASSERT_TRUE(titled.toString(text));
  EXPECT_EQ(textOf(text), "Dark.xml");

  const UrlWithTitle b(Url(utf8("file:///b")), utf8("b"));
  const UrlWithTitle c(Url(utf8("file:///a")), utf8("c"));
  EXPECT_LT(b.compare(c), 0);
  EXPECT_GT(c.compare(b), 0);
  EXPECT_EQ(b.compare(b), 0);
}

TEST(UrlWithTitle, CloneKeepsTheClassButTheUrlCloneIsAPlainUrl) {
  Held<UrlWithTitle> titled(new UrlWithTitle(Url(utf8("file:///x")), utf8("X")));
  Held<Object> copy(titled->clone());
  ASSERT_NE(copy.object, nullptr);
  EXPECT_TRUE(copy->isClass(UrlWithTitle::metaClass));
  EXPECT_EQ(textOf(static_cast<UrlWithTitle*>(copy.object)->getTitle()), "X");

  // The clone arrives with a reference that belongs to the caller, so the test ends by releasing
  // it. The cast in between adds none.
  IUrl* urlCopy = titled->cloneUrl();
  ASSERT_NE(urlCopy, nullptr);
  Url* plain = castObject<Url>(urlCopy);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->isClass(Url::metaClass));
  EXPECT_TRUE(plain->isEqual(*titled, true));
  urlCopy->release();
}

// ---------------------------------------------------------------------------
// Boxed::FileType

TEST(BoxedFileType, EqualsAndHashesByExtensionIgnoringCase) {
  // The first two share nothing but the extension, in different case. The third has the same
  // description and MIME type as the first and differs only in the extension, so the results
  // single out that one text.
  const Boxed::FileType wav(FileType("Wave", "WAV", "audio/wav"));
  const Boxed::FileType other(FileType("Other", "wav", ""));
  const Boxed::FileType aiff(FileType("Wave", "aiff", "audio/wav"));
  EXPECT_TRUE(wav.equals(other));
  EXPECT_FALSE(wav.equals(aiff));
  // An object of another class is unequal even though its name ends in the same extension.
  EXPECT_FALSE(wav.equals(Url(utf8("file:///a.wav"))));
  EXPECT_TRUE(wav.equals(wav));
  // Equal objects must land in the same bucket for every table size, or a hash table would miss
  // them. The bucket must also lie from 0 to size - 1; with size 1 only 0 is left.
  for (int size : {1, 7, 101, 1 << 20}) {
    EXPECT_EQ(wav.getHashCode(size), other.getHashCode(size)) << size;
    EXPECT_GE(wav.getHashCode(size), 0);
    EXPECT_LT(wav.getHashCode(size), size);
  }
  // A table without buckets has no valid index, so the answer is fixed at 0 and nothing is divided
  // by the size.
  EXPECT_EQ(wav.getHashCode(0), 0);
  String text;
  ASSERT_TRUE(wav.toString(text));
  EXPECT_EQ(textOf(text), "Wave");
}

TEST(BoxedFileType, StoresOnlyWhatIsNotEmpty) {
  Attributes list;
  ASSERT_TRUE(Boxed::FileType(FileType("", "png", "image/png")).save(Storage(list)));
  // Extension and MIME type are the two entries; the empty description isn't written at all.
  EXPECT_EQ(list.countAttributes(), 2);
  EXPECT_FALSE(list.contains("description"));
  EXPECT_EQ(textOf(list.getString("mimeType")), "image/png");

  // Filled beforehand to show that a text missing from the list is emptied by load: the
  // description must end as "" and not stay "old".
  Boxed::FileType loaded(FileType("old", "old", "old"));
  ASSERT_TRUE(loaded.load(Storage(list)));
  EXPECT_EQ(describe(loaded.getValue()), "|png|image/png");
}

TEST(BoxedFileType, ScriptPropertiesReadAndWriteTheThreeTexts) {
  Boxed::FileType boxed(FileType("JSON File", "json", "application/json"));
  Variant value;
  // The script name is all lower case while the stored attribute is "mimeType". Property names are
  // matched exactly, so the stored spelling is refused below.
  ASSERT_TRUE(boxed.getProperty(value, "mimetype"));
  String text;
  EXPECT_EQ(textOf(value.toString(text)), "application/json");
  EXPECT_FALSE(boxed.getProperty(value, "mimeType"));
  ASSERT_TRUE(boxed.setProperty("description", textValue("Preset")));
  EXPECT_EQ(describe(boxed.getValue()), "Preset|json|application/json");
  EXPECT_FALSE(boxed.setProperty("other", textValue("x")));
}

TEST(UrlClasses, AreRegisteredUnderTheirNames) {
  const ClassRegistry& classes = RuntimeRegistry::instance().getClassRegistry();
  EXPECT_EQ(classes.findClass("Url"), &Url::metaClass);
  EXPECT_EQ(classes.findClass("UrlWithTitle"), &UrlWithTitle::metaClass);
  // This class is found under "FileType" although its class name is "Boxed::FileType", so a lookup
  // has to use the short form.
  EXPECT_EQ(classes.findClass("FileType"), &Boxed::FileType::metaClass);
  EXPECT_STREQ(Boxed::FileType::metaClass.getClassName(), "Boxed::FileType");
  EXPECT_STREQ(Url::metaClass.getNamespace(), "QEL");
  EXPECT_EQ(UrlWithTitle::metaClass.getParentClass(), &Url::metaClass);
}

// ---------------------------------------------------------------------------
// Scripting

std::string textResult(const Variant& value) {
  // The text stays alive until textOf has built the returned string, so the result doesn't depend
  // on the Variant afterwards.
  String text;
  return textOf(value.toString(text));
}

TEST(UrlScript, PropertiesAreReadOnly) {
  // Capitals and a parameter make the differences visible: "name" keeps its capitals, "extension"
  // is in lower case, and "url" leaves "?x=1" out.
  Url url(utf8("file://srv/Music/Song.WAV?x=1"));
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"name", "Song.WAV"}, {"url", "file://srv/Music/Song.WAV"}, {"extension", "wav"},
      {"protocol", "file"}, {"hostname", "srv"},
  };
  for (const auto& c : cases) {
    Variant value;
    ASSERT_TRUE(url.getProperty(value, c.name)) << c.name;
    EXPECT_EQ(textResult(value), c.expected) << c.name;
    EXPECT_FALSE(url.setProperty(c.name, textValue("changed"))) << c.name;
  }
  // The refused writes must have left no trace, so the whole text is compared once more, parameter
  // included.
  EXPECT_EQ(urlText(url), "file://srv/Music/Song.WAV?x=1");
  Variant value;
  EXPECT_FALSE(url.getProperty(value, "path"));
}

TEST(UrlScript, MethodsChangeAndAskTheUrl) {
  Url url(utf8("file:///Music"));
  Variant result;

  // The 1 as second argument makes the new part a folder, hence the closing slash in the result.
  // Without that argument, as in the next call, the part is a file.
  FakeMessage descend("descend", {textValue("Live"), intValue(1)});
  ASSERT_TRUE(url.invokeMethod(result, descend));
  EXPECT_TRUE(result.asBool());
  EXPECT_EQ(urlText(url), "file:///Music/Live/");

  FakeMessage descendFile("descend", {textValue("a.wav")});
  ASSERT_TRUE(url.invokeMethod(result, descendFile));
  EXPECT_EQ(url.getType(), kFile);

  // An argument of 0 drops the extension; without an argument the name comes whole.
  FakeMessage nameOnly("getName", {intValue(0)});
  ASSERT_TRUE(url.invokeMethod(result, nameOnly));
  EXPECT_EQ(textResult(result), "a");
  FakeMessage fullName("getName");
  ASSERT_TRUE(url.invokeMethod(result, fullName));
  EXPECT_EQ(textResult(result), "a.wav");

  // Going up removes "a.wav" and turns the Url back into the folder that held it.
  FakeMessage ascend("ascend");
  ASSERT_TRUE(url.invokeMethod(result, ascend));
  EXPECT_TRUE(result.asBool());
  EXPECT_EQ(urlText(url), "file:///Music/Live/");

  FakeMessage shown("toDisplayString");
  ASSERT_TRUE(url.invokeMethod(result, shown));
  // The form shown to users has neither the protocol nor the closing slash of a folder.
  EXPECT_EQ(textResult(result), "/Music/Live");

  // The way back can't tell a folder from the text alone, so the 1 says it, and the closing slash
  // returns.
  FakeMessage fromShown("fromDisplayString", {textValue("/tmp/other"), intValue(1)});
  ASSERT_TRUE(url.invokeMethod(result, fromShown));
  EXPECT_EQ(urlText(url), "file:///tmp/other/");

  // A call that can't be carried out, for lack of a text argument or of such a method, answers
  // false and leaves the Url as it was.
  FakeMessage noName("descend", {intValue(3)});
  EXPECT_FALSE(url.invokeMethod(result, noName));
  FakeMessage unknown("setPath", {textValue("x")});
  EXPECT_FALSE(url.invokeMethod(result, unknown));
  EXPECT_EQ(urlText(url), "file:///tmp/other/");
}

TEST(UrlScript, ContainsAnswersOnlyForAUrl) {
  Url folder(utf8("file:///home/u"));
  Held<Url> child(new Url(utf8("file:///home/u/a.txt")));
  Held<Boxed::FileType> notAUrl(new Boxed::FileType);
  Variant result;

  FakeMessage withUrl("contains", {objectValue(child.object)});
  ASSERT_TRUE(folder.invokeMethod(result, withUrl));
  // The answer is a number, and the check of its type keeps it apart from the empty value that the
  // calls below give.
  EXPECT_EQ(result.valueType(), VariantRecord::kInt);
  EXPECT_TRUE(result.asBool());

  // An object of another class, a text and an empty value aren't Urls. The call itself still
  // succeeds but sets no result, so a script can tell "not contained" from "not a Url".
  for (Variant argument : {objectValue(notAUrl.object), textValue("file:///home/u/a.txt"), Variant()}) {
    // A new Variant for each call, since the number from an earlier call would hide a result that
    // was never set.
    Variant none;
    FakeMessage call("contains", {argument});
    ASSERT_TRUE(folder.invokeMethod(none, call));
    EXPECT_EQ(none.valueType(), VariantRecord::kEmpty);
  }
  // The call kept no reference to its argument: the only one left is the test's own.
  EXPECT_EQ(child->getRetainCount(), 1u);
}

TEST(UrlScript, MakeUniqueFindsAFreeName) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  // Takes the wanted name, so makeUnique has to look for another one.
  folder.write("shot.png");
  Url url = folder.url();
  url.descend(utf8("shot.png"), kFile);
  Variant result;
  FakeMessage call("makeUnique");
  ASSERT_TRUE(url.invokeMethod(result, call));
  String name;
  url.getName(name, true);
  // The number goes between name and extension, and counting starts at 2 because the existing file
  // is taken as the first.
  EXPECT_EQ(textOf(name), "shot 2.png");
}

// ---------------------------------------------------------------------------
// The file services reached through Urls

TEST(UrlFiles, StreamsExistenceAndListingsWorkOnFileUrls) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  IFileSystem* files = QELGetFileSystem();
  Url document = folder.url();
  // Two path parts are added at once, and the test never makes the "Presets" folder itself:
  // opening the stream for creation has to do that.
  document.descend(utf8("Presets/Größe.json"), kFile);
  {
    IByteStream* stream = files->openStream(document, FileOpenMode::kCreateFile, 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->write("{}", 2), 2);
    // Releasing the stream ends the writing before the file is looked up and listed.
    stream->release();
  }
  EXPECT_TRUE(files->fileExists(document));
  // Asks the folder helper with a plain path, which shows that the letters outside ASCII reached
  // the disk unchanged.
  EXPECT_TRUE(folder.exists("Presets/Größe.json"));

  Url presets = folder.url();
  presets.descend(utf8("Presets"), kFolder);
  // The parameters are no part of the folder's path, so the listing must still find its one entry.
  presets.setParameterString(utf8("view=list"));
  IFileIterator* iterator = files->newIterator(presets, FileIteratorMode::kAll);
  ASSERT_NE(iterator, nullptr);
  const IUrlBase* entry = iterator->nextUrl();
  ASSERT_NE(entry, nullptr);
  // Every entry is a framework Url of the folder's kind.
  const IUrl& entryUrl = *static_cast<const IUrl*>(entry);
  Url copy(entryUrl);
  EXPECT_TRUE(copy.isEqual(document, false));
  EXPECT_EQ(copy.getType(), kFile);
  EXPECT_EQ(describe(copy.getFileType()), "JSON File|json|application/json");
  // The one file is all there is: the listing has no entries for the folder itself or its parent.
  EXPECT_EQ(iterator->nextUrl(), nullptr);
  iterator->release();

  EXPECT_TRUE(files->removeFile(document, 0));
  EXPECT_FALSE(files->fileExists(document));
}

TEST(UrlFiles, AServersFileIsNeverTakenForALocalOne) {
  TemporaryFolder folder;
  folder.write("x.txt");
  Url local = folder.url();
  local.descend(utf8("x.txt"), kFile);
  // All three Urls have the same path, which exists on this machine. Only the host name differs,
  // so it alone decides the results below.
  Url onServer(local);
  onServer.setHostName(utf8("server"));
  Url viaLocalhost(local);
  viaLocalhost.setHostName(utf8("localhost"));
  EXPECT_TRUE(QELGetFileSystem()->fileExists(local));
  EXPECT_TRUE(QELGetFileSystem()->fileExists(viaLocalhost));
  EXPECT_FALSE(QELGetFileSystem()->fileExists(onServer));
  // Reading must fail as well: a stream here would deliver the local file's content under the
  // server's name.
  EXPECT_EQ(QELGetFileSystem()->openStream(onServer, FileOpenMode::kReadFile, 0), nullptr);
}

TEST(UrlFiles, SystemFoldersArriveAsFolderUrls) {
  // Only the general settings folder is set. The application's folder is derived from it by adding
  // the two identity texts as further folders, which is why setIdentity has to come before
  // getLocation.
  QELSetSystemFolder(SystemFolder::kSettings, "/tmp/gearbay-settings");
  QELGetSystem()->setIdentity(String::constant("Corvel").object(), String::constant("Gearbay").object(), 0);
  Url location;
  ASSERT_TRUE(QELGetSystem()->getLocation(location, SystemFolder::kAppSettings));
  EXPECT_EQ(urlText(location), "file:///tmp/gearbay-settings/Corvel/Gearbay/");
  location.descend(utf8("Gearbay"), kFile);
  // The name has no extension yet, so "Gearbay" simply gains one and becomes "Gearbay.settings".
  location.setFileType(FileType("User Settings", "settings", "text/xml"), true);
  EXPECT_EQ(UrlTesting::posixPath(location), "/tmp/gearbay-settings/Corvel/Gearbay/Gearbay.settings");
  // Folder and identity belong to services that the other tests reach too, so both are set back at
  // the end.
  QELGetSystem()->setIdentity(nullptr, nullptr, 0);
  QELSetSystemFolder(SystemFolder::kSettings, nullptr);
}

// ---------------------------------------------------------------------------
// Localized files

class LocalizedFileTest : public ::testing::Test {
 protected:
  // The language belongs to the shared locale manager and would stay in force for later tests;
  // this runs after each test, even one stopped by a failed ASSERT.
  void TearDown() override { QELGetLocaleManager()->setLanguage("en"); }
  TemporaryFolder folder;
};

TEST_F(LocalizedFileTest, TakesTheTranslatedFileBesideTheOriginal) {
  folder.write("EULA.txt");
  folder.write("EULA-de.txt");
  Url url = folder.url();
  url.descend(utf8("EULA.txt"), kFile);
  // The description is set by hand, so the check after the switch to the German file shows that
  // the type survives the change of name.
  url.setFileType(FileType("Text", "txt", "text/plain"), false);

  EXPECT_FALSE(Url::findLocalizedFile(url, String())) << "English needs no other file";
  ASSERT_TRUE(QELGetLocaleManager()->setLanguage("de"));
  // The language code goes between name and extension: "EULA.txt" is looked for as "EULA-de.txt".
  // On success the Url passed in is changed to that file.
  ASSERT_TRUE(Url::findLocalizedFile(url, utf8("license")));
  String name;
  url.getName(name, true);
  EXPECT_EQ(textOf(name), "EULA-de.txt");
  EXPECT_EQ(describe(url.getFileType()), "Text|txt|text/plain");

  ASSERT_TRUE(QELGetLocaleManager()->setLanguage("fr"));
  // The first Url now names the German file, so this case starts again from the original name.
  Url french = folder.url();
  french.descend(utf8("EULA.txt"), kFile);
  // There is no "EULA-fr.txt". The answer is false and the Url keeps the original name, so a
  // caller can go on using it.
  EXPECT_FALSE(Url::findLocalizedFile(french, utf8("license")));
  french.getName(name, true);
  EXPECT_EQ(textOf(name), "EULA.txt");
}

}  // namespace
}  // namespace QEL
