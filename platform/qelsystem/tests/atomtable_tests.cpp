// The atom table: interning of names and the subject each atom stands for.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qel/atoms.h"
#include "signalfakes.h"

using testfakes::CountingMessage;
using testfakes::RecordingObserver;
using testfakes::ReleaseCounter;
using Log = std::vector<std::string>;

namespace {

// EXPECT rather than ASSERT, because ASSERT needs a function that returns void; a caller that
// depends on the subject checks it for null itself.
QEL::ISubject* subjectOf(QEL::IAtom* atom) {
  QEL::ISubject* subject = nullptr;
  EXPECT_EQ(QEL::queryInterfaceOf(atom, &subject), QEL::kResultOk);
  return subject;
}

TEST(AtomTable, InternsEachNameOnceAndFindsOnlyWhatWasMade) {
  QEL::IAtomTable* table = QELGetAtomTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table, QELGetAtomTable());

  // Holds only while nothing else in the process has made this name, since the table is shared;
  // each test therefore uses names of its own.
  EXPECT_EQ(table->findAtom("Test.Atoms.Interning"), nullptr);
  std::string name = "Test.Atoms.Interning";
  QEL::IAtom* atom = table->createAtom(name.c_str());
  ASSERT_NE(atom, nullptr);
  name.assign("overwritten");  // the table keeps its own copy of the name
  EXPECT_STREQ(atom->getName(), "Test.Atoms.Interning");
  EXPECT_EQ(table->createAtom("Test.Atoms.Interning"), atom);
  EXPECT_EQ(table->findAtom("Test.Atoms.Interning"), atom);

  // Names are compared exactly.
  QEL::IAtom* other = table->createAtom("test.atoms.interning");
  EXPECT_NE(other, atom);
  EXPECT_NE(table->createAtom(""), atom);

  EXPECT_EQ(table->createAtom(nullptr), nullptr);
  EXPECT_EQ(table->findAtom(nullptr), nullptr);
}

TEST(AtomTable, ReleasingAnAtomNeverEndsIt) {
  QEL::IAtom* atom = QELGetAtomTable()->createAtom("Test.Atoms.Lifetime");
  atom->retain();
  atom->release();
  // One release more than the retain above, which would use up the reference of an object counted
  // from one; the atom must still be found afterwards.
  atom->release();
  EXPECT_EQ(QELGetAtomTable()->findAtom("Test.Atoms.Lifetime"), atom);
  EXPECT_STREQ(atom->getName(), "Test.Atoms.Lifetime");
}

TEST(AtomTable, ThreadsAskingForOneNameGetOneAtom) {
  constexpr int kThreads = 8;
  constexpr int kNames = 50;
  // Sized before the threads start, and each thread appends only to its own inner vector, so the
  // results need no lock.
  std::vector<std::vector<QEL::IAtom*>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &seen] {
      for (int n = 0; n < kNames; ++n) {
        // Every thread walks the same names in the same order, which makes several of them likely
        // to ask for a new name at once.
        seen[t].push_back(QELGetAtomTable()->createAtom(("Test.Atoms.Race." + std::to_string(n)).c_str()));
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  std::set<QEL::IAtom*> distinct;
  for (int n = 0; n < kNames; ++n) {
    for (int t = 1; t < kThreads; ++t) {
      EXPECT_EQ(seen[t][n], seen[0][n]) << "name " << n;
    }
    distinct.insert(seen[0][n]);
  }
  // Equal pointers across threads would also come from a table that gave one atom to every name;
  // 50 distinct atoms rule that out.
  EXPECT_EQ(distinct.size(), size_t(kNames));
}

TEST(AtomTable, AtomIsTheSubjectOfItsSignalGroup) {
  QEL::IAtom* atom = QELGetAtomTable()->createAtom("Test.Atoms.Group");
  QEL::ISubject* sender = subjectOf(atom);
  ASSERT_NE(sender, nullptr);

  // An observer that found the group on its own meets the sender there.
  QEL::ISubject* receiver = subjectOf(QELGetAtomTable()->findAtom("Test.Atoms.Group"));
  EXPECT_EQ(receiver, sender);

  Log log;
  RecordingObserver observer{"o", &log};
  receiver->addObserver(&observer);
  ReleaseCounter released;
  CountingMessage* message = CountingMessage::create("AutoSave", &released);
  // Signalling leaves the test's reference alone, so the same message can go to the other group
  // below before it is released.
  sender->signal(message);
  EXPECT_EQ(log, (Log{"o:AutoSave"}));
  EXPECT_EQ(observer.lastSubject, sender);

  // Another group does not reach it.
  subjectOf(QELGetAtomTable()->createAtom("Test.Atoms.OtherGroup"))->signal(message);
  EXPECT_EQ(log.size(), 1u);
  message->release();

  // A deferred signal takes the message over and arrives on dispatch.
  sender->deferSignal(CountingMessage::create("Later", &released));
  EXPECT_EQ(log.size(), 1u);
  QELGetSignalHandler()->dispatch();
  EXPECT_EQ(log, (Log{"o:AutoSave", "o:Later"}));
  // One is "AutoSave", ended by the release above, and the other is "Later", which the test never
  // releases itself.
  EXPECT_EQ(released.destroyed, 2);

  // The observer lives on this stack while the atom stays in the table, so it has to be taken off
  // before the test ends. The signal that follows shows that it is no longer reached.
  receiver->removeObserver(&observer);
  message = CountingMessage::create("Gone", &released);
  sender->signal(message);
  message->release();
  EXPECT_EQ(log.size(), 2u);

  void* unknown = nullptr;
  // The query also leads back: the subject gives the very atom it was obtained from.
  EXPECT_EQ(sender->queryInterface(QEL::IAtom::iid, &unknown), QEL::kResultOk);
  EXPECT_EQ(unknown, atom);
  EXPECT_EQ(atom->queryInterface(QEL::IMessage::iid, &unknown), QEL::kNoInterface);
  // The pointer still held the atom from the query before, so null here shows that a failed query
  // clears its result.
  EXPECT_EQ(unknown, nullptr);
}

}  // namespace
