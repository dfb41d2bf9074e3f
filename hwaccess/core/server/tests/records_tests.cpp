/*
 * Feeds single records to a server through the fixture and checks the test tree, the clients'
 * activity times, the log and the records sent back. Most tests subscribe a client first, because
 * parameter records from others have no effect. Subscribing itself sends messages, so tests that
 * inspect the output call network.take() beforehand to empty it. The fixture's clock stands still
 * unless a test moves now(), which makes a changed lastActivity proof that a record was accepted.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/server/serverparameterrecords.h"
#include "serverfixture.h"

namespace servertest {
namespace {

using namespace ServerRecord;
using RecordsTest = ServerFixture;

// Empty steps are skipped and ".." goes up one level, but a path that climbs above the server
// fails even if it comes back down. A trailing slash fails as well. "amp/eq/treble" and
// "amp/secret" name existing parameters that refuse the value because one is disabled and the
// other private.
TEST_F(RecordsTest, ParameterPathsResolveFromTheServerWithParentAndRootSteps) {
  subscribe(7);
  struct Case {
    const char* path;
    bool sets;
  } cases[] = {
      {"amp/gain", true},          {"/amp/gain", true},        {"amp/eq/../gain", true},
      {"amp//gain", true},         {"amp/eq/bass", true},      {"/amp/eq/../eq/bass", true},
      {"../amp/gain", false},      {"amp/../../amp/gain", false}, {"gain", false},
      {"/gain", false},            {"amp/missing", false},     {"ampx/gain", false},
      {"amp/eq/treble", false},    {"amp/secret", false},      {"amp/gain/", false},
  };
  for (const Case& c : cases) {
    // All four start at zero, so the sum below shows a change to any of them: 3.5 for exactly one,
    // 7 if two were set.
    tree.gain->real = tree.bass->real = tree.treble->real = tree.secret->real = 0;
    auto record = parameterRecord<ParameterValue>(kParameterValue, 7, c.path);
    record.value = 3.5f;
    receive(record.head.header);
    double changed = tree.gain->real + tree.bass->real + tree.treble->real + tree.secret->real;
    EXPECT_EQ(changed, c.sets ? 3.5 : 0.0) << c.path;
  }
}

TEST_F(RecordsTest, EachRecordCodeSetsItsKindOfValue) {
  subscribe(7);
  now() += 1000;
  auto integer = parameterRecord<ParameterInteger>(kParameterInteger, 7, "amp/voice");
  integer.value = -3;
  receive(integer.head.header);
  EXPECT_EQ(tree.voice->integer, -3);
  EXPECT_EQ(server.findClient(7)->lastActivity, now());

  auto text = parameterRecord<ParameterString>(kParameterString, 7, "amp/patch");
  std::strcpy(text.value, "Crunch");
  receive(text.head.header);
  EXPECT_EQ(tree.patch->text, "Crunch");

  tree.gain->real = 5;
  for (int16_t count : {int16_t(3), int16_t(-2)}) {
    auto step = parameterRecord<ParameterStep>(kParameterStep, 7, "amp/gain");
    // The struct is padded to 152 bytes, but the record ends after the 16-bit count at 148, so its
    // size of 150 has to be set by hand.
    step.head.header.size = kParameterStepFixedSize;
    step.count = count;
    receive(step.head.header);
  }
  // Starting from 5, three steps up and two down give 6, so one count moves this parameter by 1.
  EXPECT_EQ(tree.gain->real, 6.0);

  for (uint32_t code : {kParameterEdit, kParameterMode}) {
    now() += 10;
    auto head = parameterRecord<ParameterValue>(code, 7, "amp/gain");
    // The 16-byte header and the 128-byte path make 144 bytes, which is all these two codes need.
    // They count as activity but leave the parameter's value alone.
    head.head.header.size = 144;
    receive(head.head.header);
    EXPECT_EQ(server.findClient(7)->lastActivity, now());
  }
  EXPECT_EQ(tree.gain->real, 6.0);
}

TEST_F(RecordsTest, AParameterRecordFromAnUnsubscribedClientChangesNothing) {
  auto record = parameterRecord<ParameterValue>(kParameterValue, 7, "amp/gain");
  record.value = 3.5f;
  receive(record.head.header);
  // 0.5 is the value the test tree starts with.
  EXPECT_EQ(tree.gain->real, 0.5);
}

TEST_F(RecordsTest, AMalformedParameterRecordIsDroppedWithALogLineAndChangesNothing) {
  subscribe(7);
  // The clock moves on after this, so a dropped record that still counted as activity would show
  // up as a later time.
  int64_t subscribed = now();
  now() += 1000;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Cuts or extends the record to the given size and writes that size into the header at offset 4,
  // so that the record claims exactly the bytes it has.
  auto bytesOf = [](const auto& record, uint32_t size) {
    std::vector<uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    bytes.resize(size);
    std::memcpy(bytes.data() + 4, &size, 4);
    return bytes;
  };
  auto value = parameterRecord<ParameterValue>(kParameterValue, 7, "amp/gain");
  value.value = 9;
  auto unterminated = value;
  // Fills all 128 bytes, leaving no room for the terminator that a path needs.
  std::memset(unterminated.head.path, 'a', sizeof unterminated.head.path);
  auto text = parameterRecord<ParameterString>(kParameterString, 7, "amp/patch");
  std::memset(text.value, 'x', sizeof text.value);
  auto textForNumber = parameterRecord<ParameterString>(kParameterString, 7, "amp/gain");
  std::strcpy(textForNumber.value, "9");
  auto numberForText = parameterRecord<ParameterValue>(kParameterValue, 7, "amp/patch");
  numberForText.value = 9;
  auto shortStep = parameterRecord<ParameterStep>(kParameterStep, 7, "amp/gain");
  shortStep.count = 4;
  Case cases[] = {
      {"shorter than a value record", bytesOf(value, 151)},
      {"path cut off by the size", bytesOf(value, 20)},
      {"shorter than a header", bytesOf(value, 12)},
      {"path without an end", bytesOf(unterminated, sizeof unterminated)},
      {"text without an end", bytesOf(text, sizeof text)},
      {"text cut off", bytesOf(text, 300)},
      {"text for a number", bytesOf(textForNumber, sizeof textForNumber)},
      {"number for a text", bytesOf(numberForText, sizeof numberForText)},
      {"step without its count", bytesOf(shortStep, 149)},
  };
  for (const Case& c : cases) {
    lines().clear();
    // Whole 64-bit words keep the header aligned, and the two extra words leave room to read a
    // full header from a shorter record. The 12-byte case gets 2 + 2 words, 32 bytes.
    std::vector<uint64_t> aligned((c.bytes.size() + 7) / 8 + 2, 0);
    std::memcpy(aligned.data(), c.bytes.data(), c.bytes.size());
    auto* header = reinterpret_cast<Deziv::NetworkRecordHeader*>(aligned.data());
    if (c.bytes.size() < sizeof *header) header->size = uint32_t(c.bytes.size());
    receive(*header);
    EXPECT_EQ(tree.gain->real, 0.5) << c.what;
    EXPECT_EQ(tree.patch->text, "Blues") << c.what;
    EXPECT_EQ(server.findClient(7)->lastActivity, subscribed) << c.what;
    // The log is cleared for each case, so this holds every malformed record to exactly one line.
    EXPECT_EQ(lines().size(), 1u) << c.what;
  }
}

TEST_F(RecordsTest, ParameterNamesThatHashAlikeFindTheirOwnParameter) {
  auto* first = new TestParameter(CoreParameter::kFloat, "stylist", kPublished);
  auto* second = new TestParameter(CoreParameter::kFloat, "subgenera", kPublished);
  // The test depends on this collision: if the hash function changes and the names no longer
  // collide, it needs another pair.
  ASSERT_EQ(first->nameHash(), second->nameHash());
  tree.fx->addParameter(first);
  tree.fx->addParameter(second);
  subscribe(7);
  auto record = parameterRecord<ParameterValue>(kParameterValue, 7, "fx/subgenera");
  record.value = 2;
  receive(record.head.header);
  EXPECT_EQ(first->real, 0.0);
  EXPECT_EQ(second->real, 2.0);
}

TEST_F(RecordsTest, APathLongerThanAShortNameIsNeverCutToAnotherComponent) {
  // Two nested components whose path fills 63 characters: a longer path
  // below them must not end up at the inner one.
  const std::string outer(31, 'o');
  // Two names of 31 characters and a slash give the 63 characters.
  const std::string inner(31, 'i');
  auto* outerComponent = new DeviceServerComponent(outer);
  auto* innerComponent = new DeviceServerComponent(inner);
  auto* level = new TestParameter(CoreParameter::kFloat, "level", kPublished);
  innerComponent->addParameter(level);
  outerComponent->addChild(innerComponent);
  server.addChild(outerComponent);
  subscribe(7);

  // The first path has one more level below the inner component, the second a longer name in its
  // place. Cut to 63 characters, either would name the inner component, and "level" would be set.
  for (const std::string& path : {outer + "/" + inner + "/xy/level", outer + "/" + inner + "xy/level"}) {
    auto record = parameterRecord<ParameterValue>(kParameterValue, 7, path.c_str());
    record.value = 4;
    receive(record.head.header);
    EXPECT_EQ(level->real, 0.0) << path;
  }
  // The exact path does set the value, which shows that the zeros above come from the wrong paths
  // and not from the setup.
  auto record = parameterRecord<ParameterValue>(kParameterValue, 7, (outer + "/" + inner + "/level").c_str());
  record.value = 4;
  receive(record.head.header);
  EXPECT_EQ(level->real, 4.0);
}

TEST_F(RecordsTest, ChangesGoToEveryClientAsTheRecordOfTheirKind) {
  subscribe(7);
  subscribe(8);
  network.take();
  tree.gain->real = 2;
  tree.gain->changed();
  tree.gain->changed(DeviceServerComponent::kPropertiesChanged);
  tree.channel->changed(DeviceServerComponent::kPropertiesChanged);
  tree.voice->setIntValue(5);
  tree.patch->text = "Solo";
  tree.patch->changed();
  tree.treble->changed();
  tree.secret->changed();       // private: nothing
  tree.gain->changed(7);        // another kind: nothing
  auto sent = network.take();
  // Six of the changes are reported, each to two clients. They go out change by change, client 7
  // before client 8, so the even indexes below pick client 7's copy of each change.
  ASSERT_EQ(sent.size(), 12u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].header.sender, kServerId);
    EXPECT_EQ(sent[i].header.receiver, i % 2 == 0 ? 7 : 8);
    EXPECT_EQ(sent[i].header.size, sent[i].bytes.size());
  }
  auto value = sent[0].as<ParameterValue>();
  EXPECT_EQ(value.head.header.code, kParameterValue);
  EXPECT_STREQ(value.head.path, "amp/gain");
  EXPECT_EQ(value.value, 2.0f);
  // Bytes 146 and 147 are the reserved field behind the disabled flag, which must go out as zeros.
  EXPECT_EQ(sent[0].bytes[146] | sent[0].bytes[147], 0);

  auto range = sent[2].as<ParameterRange>();
  EXPECT_EQ(range.head.header.code, kParameterRange);
  EXPECT_EQ(range.head.header.size, 232u);
  EXPECT_EQ(range.maximum, 10.0f);
  EXPECT_EQ(range.defaultValue, 5.0f);
  EXPECT_EQ(range.curveMiddle, 0.25f);
  EXPECT_STREQ(range.curveName, "log");
  EXPECT_STREQ(range.units, "dB");

  auto list = sent[4].as<ParameterList>();
  EXPECT_EQ(list.head.header.code, kParameterList);
  // The record has its full size however short the entries are.
  EXPECT_EQ(list.head.header.size, 2200u);
  EXPECT_STREQ(list.entries, "Clean\nCrunch\nLead");

  auto integer = sent[6].as<ParameterInteger>();
  EXPECT_EQ(integer.head.header.code, kParameterInteger);
  EXPECT_EQ(integer.value, 5);

  auto text = sent[8].as<ParameterString>();
  EXPECT_EQ(text.head.header.code, kParameterString);
  EXPECT_STREQ(text.value, "Solo");
  // The text starts at 148 and "Solo" puts its terminator at 152, so 153 is the first byte behind
  // it.
  EXPECT_EQ(sent[8].bytes[148 + 5], 0);  // behind the terminator: zeros

  auto disabled = sent[10].as<ParameterValue>();
  EXPECT_STREQ(disabled.head.path, "amp/eq/treble");
  EXPECT_EQ(disabled.head.disabled, 1);

  // A paused server sends no record for a change, even with clients subscribed.
  server.setPaused(true);
  tree.gain->changed();
  EXPECT_TRUE(network.take().empty());
}

TEST_F(RecordsTest, AParameterOfTheServerItselfGoesOutFromTheRoot) {
  auto* own = new TestParameter(CoreParameter::kFloat, "volume", kPublished);
  server.addParameter(own);
  subscribe(7);
  network.take();
  own->changed();
  auto sent = network.take();
  ASSERT_EQ(sent.size(), 1u);
  // Parameters of the server itself have no component in their path, so the leading slash stands
  // alone. The same path must work in the other direction, as the record below checks.
  EXPECT_STREQ(sent[0].as<ParameterValue>().head.path, "/volume");
  auto record = parameterRecord<ParameterValue>(kParameterValue, 7, "/volume");
  record.value = 0.5f;
  receive(record.head.header);
  EXPECT_EQ(own->real, 0.5);
}

TEST_F(RecordsTest, AFileRequestIsAnsweredWithItsClientsStatus) {
  subscribe(7);
  network.take();
  // Client 8 is not subscribed but still gets an answer, with status 4 instead of 3.
  for (int32_t client : {7, 8}) {
    FileRequestHead request{{kFileRequest, sizeof(FileRequestHead), client, kServerId}, 0xABCD1234};
    receive(request.header);
    auto sent = network.take();
    ASSERT_EQ(sent.size(), 1u);
    auto answer = sent[0].as<FileAnswer>();
    EXPECT_EQ(answer.header.code, kFileData);
    EXPECT_EQ(answer.header.size, 4128u);
    EXPECT_EQ(answer.header.sender, kServerId);
    EXPECT_EQ(answer.header.receiver, client);
    EXPECT_EQ(answer.requestValue, 0xABCD1234u);
    EXPECT_EQ(answer.status, client == 7 ? 3 : 4);
    std::vector<uint8_t> zeros(4096, 0);
    EXPECT_EQ(std::memcmp(answer.data, zeros.data(), zeros.size()), 0);
  }
  // A bare 16-byte header ends before the value at offset 16 that the answer would repeat, so no
  // answer is sent.
  Deziv::NetworkRecordHeader shortRequest{kFileRequest, 16, 7, kServerId};
  receive(shortRequest);
  EXPECT_TRUE(network.take().empty());
}

TEST_F(RecordsTest, KeepAlivesAndFileRecordsMarkOnlyKnownClients) {
  Deziv::NetworkRecordHeader keepAlive{kKeepAlive, 16, 5, kServerId};
  // A keep-alive from an unknown client counts as handled but does not add the client.
  EXPECT_EQ(receive(keepAlive), 0);
  EXPECT_EQ(server.clientCount(), 0);
  EXPECT_TRUE(network.take().empty());

  subscribe(5);
  now() += 100;
  keepAlive.sender = 5;
  receive(keepAlive);
  EXPECT_EQ(server.findClient(5)->lastActivity, now());
  now() += 100;
  Deziv::NetworkRecordHeader fileStatus{kFileStatus, 16, 5, kServerId};
  receive(fileStatus);
  EXPECT_EQ(server.findClient(5)->lastActivity, now());
  // The keep-alives are not in this list: only the file record is passed on to the file handler.
  EXPECT_EQ(files.handled, std::vector<uint32_t>{kFileStatus});

  Deziv::NetworkRecordHeader unknown{code("QQ"), 16, 5, kServerId};
  EXPECT_EQ(receive(unknown), Deziv::kNotHandled);
  Deziv::NetworkRecordHeader range{kParameterRange, 16, 5, kServerId};  // only the server sends these
  receive(range);
  // Both records end up with the library's default handling; a known code is no exception when it
  // comes from the wrong side.
  EXPECT_EQ(network.defaultHandled, (std::vector<uint32_t>{code("QQ"), kParameterRange}));
}

}  // namespace
}  // namespace servertest
