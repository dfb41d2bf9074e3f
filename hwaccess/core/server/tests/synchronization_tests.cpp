/*
 * Examines the document that describes the whole tree to a client: what it contains, what is left
 * out, where it is cut and how it is encoded. Tests shape the tree first and subscribe afterwards,
 * since the document is made from the tree as it stands at that moment. They then decode the first
 * body sent and walk down its nested objects. Lists used by several parameters are stored once
 * under "shared", and components refer to them by index.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "core/data/coreattributequeue.h"
#include "serverfixture.h"

namespace servertest {
namespace {

using SynchronizationTest = ServerFixture;

// A missing queue gives an empty vector, so the comparison fails with a readable message and
// nothing is dereferenced.
std::vector<std::string> textsOf(const CoreAttributeQueue* queue) {
  std::vector<std::string> texts;
  for (int32_t i = 0; queue && i < queue->count(); ++i) texts.emplace_back(queue->at(i)->getString());
  return texts;
}

// The first body sent since the last take.
void takeSynchronization(FakeNetworkManager& network, CoreMessageAttributes& document) {
  auto sent = network.take();
  // If nothing was sent, the document stays as the caller made it. The subscription reply behind
  // the first body is dropped along with the rest.
  if (!sent.empty()) sent[0].decode(document);
}

TEST_F(SynchronizationTest, TheDocumentHoldsValuesListsRangesStatesAndChildren) {
  subscribe(7);
  CoreMessageAttributes document;
  takeSynchronization(network, document);
  // The id has to be the first member, not just present.
  EXPECT_EQ(document.at(0)->name(), std::string("id"));
  EXPECT_EQ(document.getString("id"), "Synchronize");
  EXPECT_EQ(document.getObject("values"), nullptr);  // the server publishes nothing itself
  const CoreAttributes* children = document.getObject("children");
  ASSERT_NE(children, nullptr);
  ASSERT_EQ(children->count(), 2);

  const CoreAttributes& amp = *children->getObject("amp");
  const CoreAttributes& values = *amp.getObject("values");
  EXPECT_EQ(values.count(), 5);  // not the private one
  EXPECT_EQ(values.getFloat("gain", -1), 0.5);
  // The type is checked as well as the number, since a whole value read back as a float would pass
  // the next line too.
  EXPECT_EQ(values.find("voice")->type(), CoreAttributeValue::kInteger);
  EXPECT_EQ(values.getInteger("voice"), 2);
  EXPECT_EQ(values.getString("patch"), "Blues");
  const CoreAttributes& strings = *amp.getObject("strings");
  // A list of the parameter's own is written out in place; for a shared one only an integer stands
  // here, the table's index under "shared".
  EXPECT_EQ(textsOf(strings.getArray("channel")), (std::vector<std::string>{"Clean", "Crunch", "Lead"}));
  EXPECT_EQ(strings.find("model")->type(), CoreAttributeValue::kInteger);
  EXPECT_EQ(strings.getInteger("model", -1), 0);
  const CoreAttributes& ranges = *amp.getObject("ranges");
  EXPECT_EQ(ranges.count(), 2);  // gain, and model for its raised minimum; channel spans its list
  const CoreAttributes& gain = *ranges.getObject("gain");
  EXPECT_EQ(gain.getFloat("max"), 10.0);
  // The default of the range is independent of the current value, which is 0.5 for this parameter.
  EXPECT_EQ(gain.getFloat("def"), 5.0);
  EXPECT_EQ(gain.getString("units"), "dB");
  EXPECT_EQ(gain.getString("curve"), "log");
  EXPECT_EQ(gain.getFloat("mid"), 0.25);
  EXPECT_EQ(ranges.getObject("model")->getFloat("min"), 1.0);
  // A parameter without units gets no member for them, not an empty text.
  EXPECT_EQ(ranges.getObject("model")->find("units"), nullptr);
  // States are written only for parameters that need one, so a component whose parameters are all
  // enabled has no such object. In eq below, the disabled treble is the single entry.
  EXPECT_EQ(amp.getObject("states"), nullptr);

  const CoreAttributes& eq = *amp.getObject("children")->getObject("eq");
  EXPECT_EQ(eq.getObject("states")->getInteger("treble"), 1);
  EXPECT_EQ(eq.getObject("states")->count(), 1);

  const CoreAttributes& fx = *children->getObject("fx");
  EXPECT_EQ(fx.getObject("strings")->getInteger("reverb", -1), 0);  // the same shared table as model
  EXPECT_EQ(fx.getObject("ranges")->count(), 1);

  const CoreAttributes* shared = document.getObject("shared");
  ASSERT_NE(shared, nullptr);
  const CoreAttributeQueue* tables = shared->getArray("strings");
  ASSERT_NE(tables, nullptr);
  // Both model and reverb use this table, yet it is stored once and both refer to index 0.
  ASSERT_EQ(tables->count(), 1);
  EXPECT_EQ(textsOf(tables->at(0)->getArray()), (std::vector<std::string>{"Tweed", "Plexi", "Recto", "Jazz"}));
  EXPECT_EQ(document.at(document.count() - 1)->name(), std::string("shared"));
}

TEST_F(SynchronizationTest, OnlyServerComponentsWithSomethingToShowAreChildren) {
  tree.fx->setExcludedFromSync(true);
  tree.amp->addChild(new CoreComponent("plain"));
  tree.amp->addChild(new DeviceServerComponent("bare"));
  auto* tagged = new DeviceServerComponent("tagged");
  // The class id alone is enough to make a component worth sending; "bare" has neither that nor
  // parameters and is left out.
  tagged->setFlags(CoreComponent::kWriteClassId);
  tree.amp->addChild(tagged);
  // The same strings with a count of 2 are not the same table, so this parameter gets index 1 and
  // the document a second entry.
  auto* shared = new ListParameter("other", kPublished, {}, &sharedModels(), 2);  // another table: count differs
  tree.eq->addParameter(shared);
  subscribe(7);
  CoreMessageAttributes document;
  takeSynchronization(network, document);
  const CoreAttributes& children = *document.getObject("children");
  EXPECT_EQ(children.count(), 1);
  const CoreAttributes& ampChildren = *children.getObject("amp")->getObject("children");
  // Of the four children of amp, eq and tagged remain.
  EXPECT_EQ(ampChildren.count(), 2);
  EXPECT_NE(ampChildren.getObject("eq"), nullptr);
  EXPECT_EQ(ampChildren.getObject("tagged")->getString("classId"), "{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(ampChildren.getObject("eq")->getObject("strings")->getInteger("other", -1), 1);
  EXPECT_EQ(document.getObject("shared")->getArray("strings")->count(), 2);
}

TEST_F(SynchronizationTest, EachKindIsCutAfterItsLimit) {
  auto* crowded = new DeviceServerComponent("crowded");
  // A deque does not move its elements when it grows at the end, so the pointers from c_str() stay
  // valid; a vector could move short strings and their text with them. Being static, it also
  // outlives the tree that points into it.
  static std::deque<std::string> names;  // descriptors keep pointers to their names
  for (int i = 0; i < 200; ++i) {
    names.push_back("p" + std::to_string(i));
    auto* parameter = new TestParameter(CoreParameter::kFloat, names.back().c_str(), kPublished);
    // Disabled, so that each parameter asks for a state entry besides its value and range.
    parameter->isEnabled = false;
    crowded->addParameter(parameter);
  }
  tree.fx->addChild(crowded);
  subscribe(7);
  CoreMessageAttributes document;
  takeSynchronization(network, document);
  const CoreAttributes& content = *document.getObject("children")->getObject("fx")->getObject("children")->getObject("crowded");
  EXPECT_EQ(content.getObject("values")->count(), 200);
  // Values go on past the point where ranges and states end: of 200 parameters the last 8 have a
  // value but neither of the other two.
  EXPECT_EQ(content.getObject("ranges")->count(), 192);
  EXPECT_EQ(content.getObject("states")->count(), 192);
}

TEST_F(SynchronizationTest, EveryBodyCodeCarriesTheSameDocument) {
  for (uint32_t code : {kCoreBodyJson, kCoreBodyUbjson, kCoreBodyCompressedJson, kCoreBodyCompressedUbjson}) {
    // Built from the base class so that the body code can be chosen. It shares the fixture's
    // network, and the take() in each round keeps the rounds apart.
    DeviceServerBase other("", code, 6000, &network, &files);
    buildTestTree(other);
    CoreMessageAttributes message;
    message.setString("id", "Subscribe");
    message.sender = 3;
    other.handleMessage(message);
    auto sent = network.take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].header.code, code);
    EXPECT_EQ(sent[1].header.code, kCoreBodyJson);  // the reply is always plain JSON
    CoreMessageAttributes document;
    sent[0].decode(document);
    ASSERT_NE(document.getObject("children"), nullptr) << code;
    EXPECT_EQ(document.getObject("children")->getObject("amp")->getObject("values")->getString("patch"), "Blues");
  }
}

TEST_F(SynchronizationTest, SynchronizeAllReachesEveryClientInTableOrder) {
  server.synchronizeAll();  // no clients: nothing
  EXPECT_TRUE(network.take().empty());
  subscribe(7);
  subscribe(8);
  network.take();
  server.synchronizeAll();
  auto sent = network.take();
  // One body for each client: synchronizing everyone repeats the document but not the subscription
  // reply.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].header.receiver, 7);
  EXPECT_EQ(sent[1].header.receiver, 8);
  EXPECT_EQ(sent[1].id(), "Synchronize");
}

}  // namespace
}  // namespace servertest
