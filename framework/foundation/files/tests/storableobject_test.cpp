/*
 * Checks how storable objects are written to and read from streams and files, as JSON and as XML.
 * A small sample document supplies the Storage overloads of load and save, which move its two
 * fields through an attribute list; the stream and file calls of the base classes end up in them.
 * Most tests save one object, rewind or reopen, load a second one and compare. The file tests
 * share a fixture that gives each a fresh folder path, and one test makes the same calls by name
 * through script messages. Objects are counted, so each test releases what it creates.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/storage/attributes.h"
#include "foundation/storage/memorystreamobject.h"
#include "foundation/messaging/message.h"
#include "foundation/files/storableobject.h"
#include "foundation/object/storage.h"
#include "foundation/urls/url.h"
#include "foundation/urls/urlfiletype.h"

namespace QEL {
namespace {

// A document with a name and a count; refuses documents without a name.
template <class Base>
class SampleDocument : public Base {
 public:
  using Base::load;
  using Base::save;

  // Doubles as the sign of an accepted document: load sets it only after all checks, so a refused
  // load leaves it unchanged.
  std::string name;
  int64_t count = 0;

  bool load(const Storage& storage) override {
    // The cast gives null when the storage has no attribute list, which is checked together with
    // the missing name before any field is touched.
    auto* list = castObject<Attributes>(storage.getAttributes());
    if (list == nullptr || !list->contains("name")) {
      return false;
    }
    name = MutableCString::fromString(list->getString("name"), kEncodingUtf8).str();
    count = list->getInt("count");
    return true;
  }
  bool save(const Storage& storage) const override {
    // One Variant serves both attributes. setInt returns the variant, so the count can be set and
    // passed on in the same expression.
    Variant value;
    value.setString(String(name.c_str(), kEncodingUtf8));
    storage.getAttributes()->setAttribute("name", value, 0);
    storage.getAttributes()->setAttribute("count", value.setInt(count), 0);
    return true;
  }
};

class JsonSample : public SampleDocument<JsonStorableObject> {
  QEL_DECLARE_CLASS(JsonSample)
};
// The parent named here is the library class, not the SampleDocument template in between, which
// has no class record of its own. The quoted text is the persistent name, which the JSON test
// expects not to find in its output.
QEL_DEFINE_CLASS(JsonSample, JsonStorableObject, "Test.JsonSample");

class XmlSample : public SampleDocument<StorableObject> {
  QEL_DECLARE_CLASS(XmlSample)
};
// This persistent name becomes the root element of the XML text, as the XML round trip checks.
QEL_DEFINE_CLASS(XmlSample, StorableObject, "TestXmlSample");

// Refuses to save once told to, as an object does that finds itself in no
// state to be written.
class RefusingSample : public SampleDocument<StorableObject> {
  QEL_DECLARE_CLASS(RefusingSample)
 public:
  // Off by default, so a sample can first write a good file and refuse afterwards.
  bool refuse = false;
  using SampleDocument<StorableObject>::save;
  // The check comes first, so a refusing object puts nothing into the storage and the caller only
  // sees false.
  bool save(const Storage& storage) const override { return !refuse && SampleDocument<StorableObject>::save(storage); }
};
QEL_DEFINE_CLASS(RefusingSample, StorableObject, "TestRefusingSample");

// A script call with one argument; the caller releases it.
Message* call(const char* method, const Variant& argument) { return new Message(method, argument); }

// The caller owns the one reference of the new object and has to release it.
template <class T>
T* make(const char* name, int64_t count) {
  auto* object = new T;
  object->name = name;
  object->count = count;
  return object;
}

std::string contentsOf(MemoryStreamObject& stream) {
  // The length is passed explicitly, since the stream's bytes do not have to end with a zero.
  return std::string(static_cast<const char*>(stream.getData()), static_cast<size_t>(stream.getLength()));
}

std::string textOf(const String& text) { return MutableCString::fromString(text, kEncodingUtf8).str(); }

// A folder of its own under the temporary folder, removed afterwards.
class StorableFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs at the same time out of each other's folder. Anything left
    // there by an earlier process with the same id is removed first. The folder itself is not
    // created; the first saveToFile does that.
    folder = std::filesystem::temp_directory_path() / ("gearbay-storable-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // The name may contain a folder of its own, as "sub/sample.json" does.
  Url urlOf(const std::string& name) const {
    Url url;
    url.fromPosixPath((folder / name).c_str(), IUrlBase::kFile);
    return url;
  }

  std::filesystem::path folder;
};

TEST(StorableObjectTest, JsonDocumentRoundTripWithoutRootName) {
  // The quotes inside the name have to be escaped in JSON, so the round trip also covers that.
  JsonSample* original = make<JsonSample>("amp \"one\"", 3);
  MemoryStreamObject stream;
  ASSERT_TRUE(original->save(static_cast<IByteStream&>(stream)));
  const std::string text = contentsOf(stream);
  EXPECT_EQ(text.front(), '{') << text;
  EXPECT_EQ(text.find("Test.JsonSample"), std::string::npos) << "untyped, no root name: " << text;
  EXPECT_EQ(text.find("__typeid"), std::string::npos) << text;

  stream.seek(0, IByteStream::kSeekSet);
  auto* copy = new JsonSample;
  ASSERT_TRUE(copy->load(static_cast<IByteStream&>(stream)));
  EXPECT_EQ(copy->name, "amp \"one\"");
  EXPECT_EQ(copy->count, 3);
  original->release();
  copy->release();
}

TEST(StorableObjectTest, UnreadableOrRefusedDocumentsAnswerFalse) {
  // In order: text that breaks off before a value, a readable document that the sample refuses for
  // its missing name, an array where an object is needed, and no text at all. The first has a name
  // in it, so the check below also shows that nothing is taken over from a half-read document.
  const char* const documents[] = {R"({"name": "x", "count": )", R"({"count": 1})", "[1, 2]", ""};
  for (const char* document : documents) {
    std::string bytes = document;
    MemoryStreamObject stream(bytes.data(), static_cast<int>(bytes.size()));
    auto* sample = make<JsonSample>("before", 1);
    EXPECT_FALSE(sample->load(static_cast<IByteStream&>(stream))) << document;
    EXPECT_EQ(sample->name, "before") << document;
    sample->release();
  }
}

TEST(StorableObjectTest, XmlDocumentRoundTripUnderThePersistentName) {
  XmlSample* original = make<XmlSample>("xml sample", 12);
  MemoryStreamObject stream;
  ASSERT_TRUE(original->save(static_cast<IByteStream&>(stream)));
  const std::string text = contentsOf(stream);
  // The closing bracket is left out of the search, because attributes may follow the element's
  // name.
  EXPECT_NE(text.find("<TestXmlSample"), std::string::npos) << text;

  stream.seek(0, IByteStream::kSeekSet);
  auto* copy = new XmlSample;
  ASSERT_TRUE(copy->load(static_cast<IByteStream&>(stream)));
  EXPECT_EQ(copy->name, "xml sample");
  EXPECT_EQ(copy->count, 12);
  original->release();
  copy->release();
}

TEST(StorableObjectTest, FormatsAreTheRegistrysXmlAndJsonTypes) {
  auto* xml = new StorableObject;
  auto* json = new JsonSample;
  FileType format;
  ASSERT_TRUE(xml->getFormat(format));
  EXPECT_EQ(textOf(format.extension), "xml");
  // Through the interface, so that the JSON override is what answers.
  IStorable* storable = nullptr;
  ASSERT_EQ(queryInterfaceOf(json->asUnknown(), &storable), kResultOk);
  // The answer is the object itself and not a wrapper. The count of 2 is the reference from new
  // and the one the query added.
  EXPECT_EQ(storable, json->asStorable());
  EXPECT_EQ(json->getRetainCount(), 2u);
  // The same FileType still holds the XML type from above, so this also shows that it is
  // overwritten.
  ASSERT_TRUE(storable->getFormat(format));
  EXPECT_EQ(textOf(format.extension), "json");
  EXPECT_EQ(textOf(format.mimeType), "application/json");
  storable->release();
  xml->release();
  json->release();
}

TEST(StorableObjectTest, CloneIsAPlainStorableObject) {
  auto* original = new StorableObject;
  Object* copy = original->clone();
  ASSERT_NE(copy, nullptr);
  // The clone has to be of the very class, and the query below shows that it is storable as well.
  EXPECT_TRUE(copy->isClass(StorableObject::metaClass));
  IStorable* storable = nullptr;
  EXPECT_EQ(queryInterfaceOf(copy->asUnknown(), &storable), kResultOk);
  storable->release();
  copy->release();
  original->release();
}

TEST_F(StorableFiles, SaveToFileAndLoadFromFile) {
  JsonSample* original = make<JsonSample>("on disk", 5);
  // Neither "sub" nor the fixture's folder exists at this point, so the save has to create both.
  const Url url = urlOf("sub/sample.json");
  ASSERT_TRUE(original->saveToFile(url)) << "missing folders are made";
  EXPECT_TRUE(std::filesystem::exists(folder / "sub" / "sample.json"));
  auto* copy = new JsonSample;
  ASSERT_TRUE(copy->loadFromFile(url));
  EXPECT_EQ(copy->name, "on disk");
  EXPECT_EQ(copy->count, 5);
  // A missing file gives false, also for an object that has loaded successfully before.
  EXPECT_FALSE(copy->loadFromFile(urlOf("absent.json")));
  original->release();
  copy->release();
}

TEST_F(StorableFiles, AFailedSaveLeavesTheOldFileWhole) {
  RefusingSample* sample = make<RefusingSample>("kept", 3);
  const Url url = urlOf("sample.xml");
  ASSERT_TRUE(sample->saveToFile(url));
  std::ifstream first(folder / "sample.xml", std::ios::binary);
  // The good file is read in full before the second save, as there is nothing to compare with
  // afterwards.
  const std::string before((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
  ASSERT_NE(before.find("kept"), std::string::npos);

  sample->refuse = true;
  // With a changed name, any byte of the refused save that reached the file would show in the
  // comparison.
  sample->name = "lost";
  EXPECT_FALSE(sample->saveToFile(url));
  std::ifstream second(folder / "sample.xml", std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(second)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, before);
  // Only sample.xml may be in the folder. The loop variable is needed just for counting.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++entries;
  }
  EXPECT_EQ(entries, 1) << "no temporary file is left";
  sample->release();
}

TEST_F(StorableFiles, ScriptMethodsTakeAUrlObject) {
  JsonSample* sample = make<JsonSample>("scripted", 8);
  auto* url = new Url(urlOf("script.json"));

  Variant urlArgument;
  // Scripts pass objects as IUnknown, so the method has to find out for itself that this one is a
  // Url.
  urlArgument.setObject(url->asUnknown());
  Variant result;
  Message* save = call("saveToFile", urlArgument);
  // invokeMethod answers whether the method is known; whether the save worked is in result, as an
  // integer 1 or 0.
  ASSERT_TRUE(sample->invokeMethod(result, *save));
  EXPECT_EQ(result.valueType(), VariantRecord::kInt);
  EXPECT_EQ(result.intValue, 1);
  save->release();

  auto* copy = new JsonSample;
  Message* load = call("loadFromFile", urlArgument);
  ASSERT_TRUE(copy->invokeMethod(result, *load));
  EXPECT_EQ(result.intValue, 1);
  EXPECT_EQ(copy->name, "scripted");
  load->release();

  Variant notAUrl;
  // Two wrong arguments: a value that is no object, and an object that is no Url, for which the
  // sample itself serves.
  notAUrl.setInt(3);
  Variant plainObject;
  plainObject.setObject(sample->asUnknown());
  for (const Variant* argument : {&notAUrl, &plainObject}) {
    for (const char* method : {"saveToFile", "loadFromFile"}) {
      Message* wrong = call(method, *argument);
      // 7 is neither of the possible answers, so a 0 afterwards must have been written by the
      // call. The method still counts as handled.
      result.setInt(7);
      ASSERT_TRUE(copy->invokeMethod(result, *wrong)) << method;
      EXPECT_EQ(result.intValue, 0) << method;
      wrong->release();
    }
  }

  Message* other = call("saveToFolder", urlArgument);
  EXPECT_FALSE(sample->invokeMethod(result, *other)) << "other names are left to the caller";
  other->release();

  url->release();
  copy->release();
  sample->release();
}

}  // namespace
}  // namespace QEL
