// ServerDescription: the announced name split at its last "/", the fields
// taken from the library's record, equality that ignores the host name and
// the uid, and the stored form.
#include <gtest/gtest.h>

#include <string>

#include "fakenetworkmanager.h"
#include "foundation/object/storage.h"
#include "foundation/storage/attributes.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/text/uidtext.h"
#include "foundation/text/variant.h"
#include "network/serverdescription.h"

namespace Gearbay {
namespace {

std::string utf8(const QEL::String& text) { return QEL::MutableCString::fromString(text, QEL::kEncodingUtf8).str(); }

// Owns a description for one test.
struct Description {
  // Holds the reference that createInstance hands out and gives it back in the destructor, so a
  // test that returns early from a failed ASSERT still frees the object.
  Description() : object(ServerDescription::createInstance()) {}
  ~Description() { object->release(); }
  Description(const Description&) = delete;
  Description& operator=(const Description&) = delete;
  ServerDescription* operator->() const { return object; }
  ServerDescription& operator*() const { return *object; }
  ServerDescription* object;
};

// Gives twelve fields known values, so that a test can change one field, or load over them all,
// and see exactly what moved.
void fill(ServerDescription& description) {
  description.setServerId(7);
  description.setServerContext(2);
  description.setHostAddress(QEL::String("192.168.1.20"));
  description.setHostName(QEL::String("studio"));
  description.setPort(4712);
  description.setName(QEL::String("Halbrin LTX"));
  description.setVersion(QEL::String("1.2.0"));
  description.setCategory(QEL::String("AUD"));
  QEL::UID classId{};
  // A failed ASSERT leaves only this helper: the caller would go on with class id, flags, uid and
  // persistent id not set.
  ASSERT_TRUE(QEL::parseUID(classId, "{16DD4367-15E2-40FC-8E16-AD7E5CE88600}"));
  description.setClassId(classId);
  // The interface type the tests expect matches the low byte of the flags: 2 for 0x4102 here, 1
  // for the 0x101 that the assign test uses.
  description.setFlags(0x4102);
  description.setUid(QEL::String("{00000000-0000-0000-0000-000000000001}"));
  description.setPersistentId(QEL::String("amp-1"));
}

TEST(ServerDescription, SplitsTheAnnouncedNameAtTheLastSlash) {
  // The rows cover both empty sides: without a slash the whole text is the name, a trailing slash
  // leaves the version empty and a leading one the name. The last named row holds a two-byte UTF-8
  // character, which must come through whole.
  const struct {
    const char* announced;
    const char* name;
    const char* version;
  } cases[] = {
      {"Halbrin LTX/1.2.0", "Halbrin LTX", "1.2.0"},
      {"A/B/C", "A/B", "C"},
      {"Halbrin LTX", "Halbrin LTX", ""},
      {"Halbrin LTX/", "Halbrin LTX", ""},
      {"/1.0", "", "1.0"},
      {"", "", ""},
      {"Gr\xC3\xBCn/2", "Gr\xC3\xBCn", "2"},
  };
  for (const auto& c : cases) {
    // Both outputs start with old text, so a part that should be empty passes only if the split
    // overwrites it: "Halbrin LTX" must turn the version from "stale" into "".
    QEL::String name(QEL::String("stale"));
    QEL::String version(QEL::String("stale"));
    ServerDescription::splitAnnouncedName(QEL::String(c.announced, QEL::kEncodingUtf8), name, version);
    EXPECT_EQ(utf8(name), c.name) << c.announced;
    EXPECT_EQ(utf8(version), c.version) << c.announced;
  }
}

TEST(ServerDescription, AssignTakesTheRecordAndLeavesWhereTheServerLives) {
  Description description;
  fill(*description);
  NetworkTesting::ServerRecordTexts texts;
  texts.name = "Halbrin Micro Plus/2.0";
  texts.category = "MID";
  texts.deviceId = "micro-9";
  texts.flags = 0x101;
  description->assign(texts.record());

  EXPECT_EQ(utf8(description->getName()), "Halbrin Micro Plus");
  EXPECT_EQ(utf8(description->getVersion()), "2.0");
  EXPECT_EQ(utf8(description->getCategory()), "MID");
  EXPECT_EQ(utf8(description->getPersistentId()), "micro-9");
  EXPECT_EQ(description->getFlags(), 0x101);
  EXPECT_EQ(description->getInterfaceType(), 1);
  char classText[QEL::kUIDTextBufferSize];
  QEL::formatUID(description->getClassId(), classText);
  EXPECT_STREQ(classText, "{16DD4367-15E2-40FC-8E16-AD7E5CE88600}");
  // Where the server lives is not in the record.
  EXPECT_EQ(description->getServerId(), 7);
  EXPECT_EQ(description->getServerContext(), 2);
  EXPECT_EQ(utf8(description->getHostName()), "studio");
  EXPECT_EQ(description->getPort(), 4712);
  EXPECT_EQ(utf8(description->getUid()), "{00000000-0000-0000-0000-000000000001}");

  // A class text that is no UID, or none at all, is no class.
  for (const char* classId : {"not a uid", ""}) {
    texts.classId = classId;
    // The first round starts from a valid class id, so the empty UID shows that a failed parse
    // clears the old value and doesn't keep it.
    description->assign(texts.record());
    EXPECT_EQ(description->getClassId(), QEL::UID{}) << classId;
  }
  Deziv::LocalServerRecord bare;
  // A record with nothing filled in has to be accepted too, and the name left by the assign before
  // is emptied.
  description->assign(bare);
  EXPECT_EQ(description->getClassId(), QEL::UID{});
  EXPECT_TRUE(description->getName().isEmpty());
}

TEST(ServerDescription, EqualityIgnoresOnlyTheHostNameAndTheUid) {
  Description a;
  Description b;
  fill(*a);
  fill(*b);
  EXPECT_TRUE(a->equals(*b));
  b->setHostName(QEL::String("another name for the same host"));
  b->setUid(QEL::String("{00000000-0000-0000-0000-000000000002}"));
  EXPECT_TRUE(a->equals(*b)) << "host name and uid take no part";

  // Each entry moves one field away from what fill sets. The lambdas capture nothing, so they
  // convert to the plain function pointer.
  const struct {
    const char* field;
    void (*change)(ServerDescription&);
  } changes[] = {
      {"serverId", [](ServerDescription& d) { d.setServerId(8); }},
      {"serverContext", [](ServerDescription& d) { d.setServerContext(0); }},
      {"hostAddress", [](ServerDescription& d) { d.setHostAddress(QEL::String("10.0.0.1")); }},
      {"port", [](ServerDescription& d) { d.setPort(1); }},
      {"name", [](ServerDescription& d) { d.setName(QEL::String("Other")); }},
      {"version", [](ServerDescription& d) { d.setVersion(QEL::String("9")); }},
      {"category", [](ServerDescription& d) { d.setCategory(QEL::String("MID")); }},
      {"classId", [](ServerDescription& d) { d.setClassId(QEL::UID{}); }},
      {"flags", [](ServerDescription& d) { d.setFlags(0); }},
      {"persistentId", [](ServerDescription& d) { d.setPersistentId(QEL::String("amp-2")); }},
  };
  for (const auto& c : changes) {
    // A new description per round keeps the changes apart; with a shared one, the first difference
    // would make the later rounds unequal too and hide a field that equals skips.
    Description changed;
    fill(*changed);
    c.change(*changed);
    EXPECT_FALSE(a->equals(*changed)) << c.field;
    EXPECT_FALSE(changed->equals(*a)) << c.field;
  }

  QEL::Object* plain = QEL::Object::createInstance();
  EXPECT_FALSE(a->equals(*plain));
  plain->release();
}

TEST(ServerDescription, SaveThenLoadRestoresEveryStoredField) {
  Description original;
  fill(*original);
  auto* list = new QEL::Attributes;
  // The Storage objects are temporaries around the same list, so what save writes stays there for
  // load to read.
  ASSERT_TRUE(original->save(QEL::Storage(*list)));

  Description loaded;
  ASSERT_TRUE(loaded->load(QEL::Storage(*list)));
  EXPECT_TRUE(loaded->equals(*original));
  EXPECT_EQ(utf8(loaded->getHostName()), "studio");
  EXPECT_TRUE(loaded->getUid().isEmpty()) << "the uid names one run's entry";

  // The stored names, in the order written.
  const char* keys[] = {"serverId", "serverContext", "hostAddress", "hostName", "port", "name",
                        "version", "category", "classId", "flags", "persistentId"};
  // Eleven keys for the twelve fields of fill, as the uid is left out. The ASSERT ends the test
  // before the loop could index past a shorter list.
  ASSERT_EQ(list->countAttributes(), 11);
  for (int i = 0; i < 11; ++i) {
    QEL::MutableCString key;
    ASSERT_TRUE(list->getAttributeName(key, i));
    EXPECT_STREQ(key.str(), keys[i]);
  }
  EXPECT_EQ(utf8(list->getString("classId")), "{16DD4367-15E2-40FC-8E16-AD7E5CE88600}");
  list->release();
}

TEST(ServerDescription, LoadReadsDamagedValuesAsThePartsThatFit) {
  auto* list = new QEL::Attributes;
  QEL::Variant value;
  // The fraction is cut off, not rounded: 41.9 reads as 41.
  list->setAttribute("serverId", value.setFloat(41.9), 0);
  // Only the low 16 bits fit the port: 0x12345 loses its top digit and reads as 0x2345, which is
  // 9029.
  list->setAttribute("port", value.setInt(0x12345), 0);
  list->setAttribute("flags", value.setString(QEL::String("many")), 0);
  list->setString("classId", "{16DD4367-not-a-uid}");
  list->setString("name", "Halbrin LTX");

  Description loaded;
  // Loading over a filled description shows that load resets what it can't read: the host address
  // set here ends up empty because the list has no such key.
  fill(*loaded);
  ASSERT_TRUE(loaded->load(QEL::Storage(*list)));
  EXPECT_EQ(loaded->getServerId(), 41);
  EXPECT_EQ(loaded->getPort(), 0x2345);
  EXPECT_EQ(loaded->getFlags(), 0);
  EXPECT_EQ(loaded->getClassId(), QEL::UID{});
  EXPECT_EQ(utf8(loaded->getName()), "Halbrin LTX");
  EXPECT_TRUE(loaded->getHostAddress().isEmpty()) << "absent keys read empty";
  list->release();
}

TEST(ServerDescription, AnswersItsReadInterfaceAndClonesWholly) {
  Description description;
  fill(*description);
  IServerDescription* read = nullptr;
  // The answer comes with a reference of its own, given back by the release below.
  ASSERT_EQ(description->queryInterface(IServerDescription::iid, reinterpret_cast<void**>(&read)), QEL::kResultOk);
  EXPECT_EQ(read->getInterfaceType(), 2);
  EXPECT_EQ(read->getServerContext(), 2);
  EXPECT_EQ(utf8(read->getPersistentId()), "amp-1");
  read->release();

  auto* copy = static_cast<ServerDescription*>(description->clone());
  EXPECT_TRUE(copy->equals(*description));
  // Compared apart from equals, which would accept a clone that had lost its uid or host name.
  EXPECT_EQ(utf8(copy->getUid()), utf8(description->getUid()));
  EXPECT_EQ(utf8(copy->getHostName()), "studio");
  copy->release();
}

}  // namespace
}  // namespace Gearbay
