// The class-filter host: one host for every caller, asking the installed filter.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "qel/classfilter.h"
#include "qel/plugins.h"
#include "qel/refcountedobject.h"

namespace {

using QEL::UID;

// Checks that class-filter hosts obtained by separate createInstance calls answer from one shared
// filter, and that installing a filter replaces the old one in a fixed order. One fake filter
// hides the UIDs it is given and counts its live instances and the questions it gets; the other
// asks the host from its own destructor. Both tests end by installing null, so no filter of theirs
// stays behind in the shared host for the next test.
QEL::IClassFilterHost* makeHost() {
  QEL::IClassFilterHost* host = nullptr;
  EXPECT_EQ(QELGetPlugInManager()->createInstance(QEL::kClassFilterHostClass, QEL::IClassFilterHost::iid,
                                                  reinterpret_cast<void**>(&host)),
            QEL::kResultOk);
  return host;
}

class ListFilter final : public QEL::RefCountedObject<QEL::IPlugInClassFilter> {
 public:
  static ListFilter* make(std::vector<UID> filtered) {
    // The constructor and destructor are private, so a filter lives on the heap and ends through
    // release(). The caller owns the first reference.
    auto* filter = new ListFilter;
    filter->classes = std::move(filtered);
    return filter;
  }
  bool isClassFiltered(const UID& classId) override {
    ++asked;
    for (const UID& filtered : classes) {
      if (filtered == classId) {
        return true;
      }
    }
    return false;
  }
  int asked = 0;
  static std::atomic<int> alive;

 private:
  ListFilter() { ++alive; }
  ~ListFilter() override { --alive; }
  std::vector<UID> classes;
};
std::atomic<int> ListFilter::alive{0};

constexpr UID kHidden = QEL::makeUID(1, 2, 3, 4, 5);
constexpr UID kShown = QEL::makeUID(6, 7, 8, 9, 10);

TEST(ClassFilterHost, EveryCallerGetsTheHostThatHoldsTheInstalledFilter) {
  QEL::IClassFilterHost* installer = makeHost();
  QEL::IClassFilterHost* browser = makeHost();
  ASSERT_NE(installer, nullptr);
  ASSERT_NE(browser, nullptr);
  EXPECT_FALSE(browser->isClassFiltered(kHidden)) << "no filter installed: nothing is left out";

  ListFilter* filter = ListFilter::make({kHidden});
  installer->setClassFilter(filter);
  // Drops the test's own reference. The host's reference keeps the filter alive, so filter->asked
  // can still be read until null is installed.
  filter->release();
  EXPECT_TRUE(browser->isClassFiltered(kHidden));
  EXPECT_FALSE(browser->isClassFiltered(kShown));
  // The question put before the installation reached no filter, so the two after it are the whole
  // count.
  EXPECT_EQ(filter->asked, 2);

  installer->setClassFilter(nullptr);
  EXPECT_EQ(ListFilter::alive.load(), 0) << "removing the filter lets it go";
  EXPECT_FALSE(browser->isClassFiltered(kHidden));
  installer->release();
  browser->release();
}

// A filter that, as it goes, asks the host what it filters now.
class AskingOnGoing final : public QEL::RefCountedObject<QEL::IPlugInClassFilter> {
 public:
  explicit AskingOnGoing(QEL::IClassFilterHost& host) : host_(host) {}
  bool isClassFiltered(const UID&) override { return false; }
  static int answeredOnGoing;  // -1 before it went

 private:
  // Runs inside setClassFilter(next), when the host drops the last reference. It yields 1 when the
  // successor, which lists kHidden, already answers.
  ~AskingOnGoing() override { answeredOnGoing = host_.isClassFiltered(kHidden) ? 1 : 0; }
  QEL::IClassFilterHost& host_;
};
int AskingOnGoing::answeredOnGoing = -1;

TEST(ClassFilterHost, AFilterThatIsReplacedFindsItsSuccessorInPlaceAsItGoes) {
  QEL::IClassFilterHost* host = makeHost();
  ASSERT_NE(host, nullptr);
  auto* going = new AskingOnGoing(*host);
  host->setClassFilter(going);
  going->release();
  ListFilter* next = ListFilter::make({kHidden});
  host->setClassFilter(next);
  EXPECT_EQ(AskingOnGoing::answeredOnGoing, 1) << "the replaced filter's going is asked through its successor";
  // The one question came from the destructor above; the test itself asks nothing.
  EXPECT_EQ(next->asked, 1);
  host->setClassFilter(nullptr);
  // Here the host let go first, so this release is the last one and brings the live count to zero.
  next->release();
  EXPECT_EQ(ListFilter::alive.load(), 0);
  host->release();
}

}  // namespace
