// Folder paths, the folder list of one category and the table of lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/plugins/folderpath.h"
#include "app/plugins/plugininfo.h"
#include "app/plugins/sortfolderlist.h"
#include "app/plugins/sortfoldertable.h"
#include "app/plugins/tests/plugintesting.h"
#include "foundation/object/storage.h"
#include "foundation/storage/attributes.h"
#include "foundation/values/boxedstring.h"
#include "testsupport/held.h"

namespace QEL {
namespace {

using PlugInTesting::text;
using PlugInTesting::textOf;
using TestSupport::Held;

// Sorted by default, so that an expectation states which folders are left and not where add,
// remove or rename put them. Pass false where the order itself is tested.
std::vector<std::string> entriesOf(const SortFolderList& list, bool sorted = true) {
  std::vector<std::string> entries;
  for (int i = 0; i < list.count(); ++i) {
    entries.push_back(textOf(list.at(i)));
  }
  if (sorted) {
    std::sort(entries.begin(), entries.end());
  }
  return entries;
}

// The list is returned with its first reference, which the caller must place: most cases here give
// it to a Held, the loading test to a queue with kAdopt.
SortFolderList* listOf(const std::vector<const char*>& entries) {
  auto* list = new SortFolderList;
  for (const char* entry : entries) {
    list->add(text(entry));
  }
  return list;
}

TEST(FolderPath, NormalizeParentAndTopSegment) {
  // Slashes count only as separators between names: leading, trailing and repeated ones go, so
  // "///" becomes the empty path.
  const std::pair<const char*, const char*> normalized[] = {
      {"/A//B/", "A/B"}, {"///", ""}, {"A///B", "A/B"}, {"", ""}, {"A/B", "A/B"}, {"//A", "A"}, {"A//B//C/", "A/B/C"},
  };
  for (const auto& [input, expected] : normalized) {
    SCOPED_TRACE(input);
    EXPECT_EQ(textOf(normalizeFolderPath(text(input))), expected);
  }
  // The parent is cut from the path as it stands, without normalizing first. In "A/B/" the last
  // segment is the empty one after the slash, so the parent is "A/B"; in "A//B" both slashes go
  // with the "B".
  const std::pair<const char*, const char*> parents[] = {
      {"A/B/C", "A/B"}, {"A", ""}, {"/A", ""}, {"A/B/", "A/B"}, {"A//B", "A"}, {"", ""},
  };
  for (const auto& [input, expected] : parents) {
    SCOPED_TRACE(input);
    EXPECT_EQ(textOf(parentFolderPath(text(input))), expected);
  }
  // A leading slash is not skipped: "/Synth/Pads" comes back whole, so callers that want "Synth"
  // have to pass a normalized path.
  const std::pair<const char*, const char*> tops[] = {
      {"Synth/Pads", "Synth"}, {"Synth", "Synth"}, {"/Synth/Pads", "/Synth/Pads"}, {"", ""},
  };
  for (const auto& [input, expected] : tops) {
    SCOPED_TRACE(input);
    EXPECT_EQ(textOf(topFolderSegment(text(input))), expected);
  }
}

TEST(SortFolderList, RemovingAFolderTakesItsSubFoldersOnly) {
  struct Case {
    const char* label;
    std::vector<const char*> entries;
    const char* folder;
    std::vector<std::string> left;
  };
  // "AB" and "A/BC" are there to catch a plain prefix comparison: a folder lies below "A" only
  // when a slash follows the "A".
  const Case cases[] = {
      {"folder and below", {"A", "A/B", "A/B/C", "AB"}, "A", {"AB"}},
      {"folder not listed, its sub-folders are", {"A/B", "A/C", "B"}, "A", {"B"}},
      {"a sub-folder", {"A", "A/B", "A/B/C", "A/BC"}, "A/B", {"A", "A/BC"}},
      {"unknown folder", {"A", "B"}, "C", {"A", "B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Held<SortFolderList> list(listOf(c.entries));
    list->removeFolder(text(c.folder));
    EXPECT_EQ(entriesOf(*list), c.left);
  }
}

TEST(SortFolderList, RenamingMovesSubFoldersAndMergesWithoutDuplicates) {
  struct Case {
    const char* label;
    std::vector<const char*> entries;
    const char* from;
    const char* to;
    std::vector<std::string> result;
  };
  // Renaming "A" to the empty path drops "A" itself and turns "A/B" into "B", which is already
  // listed and stays single, while "A/B/C" becomes "B/C". Renaming an unlisted "A" to "Z" still
  // lists "Z" besides "Z/B".
  const Case cases[] = {
      {"plain", {"A", "A/B", "A/B/C", "AB"}, "A", "X", {"AB", "X", "X/B", "X/B/C"}},
      {"onto an existing folder", {"A", "A/B", "X", "X/B", "X/C"}, "A", "X", {"X", "X/B", "X/C"}},
      {"deeper", {"A", "A/B"}, "A", "C/D", {"C/D", "C/D/B"}},
      {"onto the top level lifts the sub-folders", {"A", "A/B", "A/B/C", "B"}, "A", "", {"B", "B/C"}},
      {"a folder that is not listed", {"A/B"}, "A", "Z", {"Z", "Z/B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Held<SortFolderList> list(listOf(c.entries));
    list->renameFolder(text(c.from), text(c.to));
    EXPECT_EQ(entriesOf(*list), c.result);
  }
}

// The count follows the names asked for: "Synths", "synths" and the empty name make three lists,
// and asking for "Synths" again adds none.
TEST(SortFolderTable, OneListPerCategoryMadeOnDemand) {
  SortFolderTable table;
  SortFolderList* synths = table.getFolderList(text("Synths"));
  ASSERT_NE(synths, nullptr);
  EXPECT_EQ(table.getFolderList(text("Synths")), synths);
  EXPECT_NE(table.getFolderList(text("synths")), synths) << "names compare exactly";
  EXPECT_NE(table.getFolderList(String()), nullptr) << "the empty category is a name like any other";
  EXPECT_EQ(table.getLists().count(), 3);
  EXPECT_EQ(table.count(), 0) << "the table itself stays empty";
  EXPECT_STREQ(synths->getTypeInfo().getClassName(), "SortFolderList");

  // The class applies to lists made from here on; those already in the table keep theirs.
  table.setListClass(&PluginPresentation::PlugSortFolderList::metaClass);
  EXPECT_TRUE(table.getFolderList(text("Effects"))->canCast(PluginPresentation::PlugSortFolderList::metaClass));
  // An object of this class can be made but is no folder list, so the answer is null and nothing
  // is kept: the count stays at four, with "Effects" as the last one added.
  table.setListClass(&Boxed::String::metaClass);
  EXPECT_EQ(table.getFolderList(text("Other")), nullptr) << "a class that makes no folder list";
  EXPECT_EQ(table.getLists().count(), 4);

  table.removeAll();
  EXPECT_EQ(table.getLists().count(), 0);
}

TEST(SortFolderTable, LoadingAppendsQueuedListsAndPassesOverOtherValues) {
  SortFolderTable table;
  table.getFolderList(text("Synths"))->add(text("Mine"));
  Held<Attributes> section(new Attributes);
  EXPECT_TRUE(table.loadLists(*section)) << "no queue at all";
  EXPECT_EQ(table.getLists().count(), 1);

  // Given the same category as the list already in the table, to show what loading does with a
  // name that is taken.
  SortFolderList* stored = listOf({"Stored"});
  stored->setName(text("Synths"));
  // kAdopt hands the new object's reference to the queue, so the test releases neither of the two.
  section->queueObject(MutableCString(), new Boxed::String(text("stray")), AttributeFlags::kAdopt);
  section->queueObject(MutableCString(), stored, AttributeFlags::kAdopt);
  EXPECT_TRUE(table.loadLists(*section));
  // One list from before and one stored; the stray string adds nothing and does not make loading
  // fail.
  ASSERT_EQ(table.getLists().count(), 2);
  EXPECT_EQ(entriesOf(*table.getFolderList(text("Synths"))), std::vector<std::string>{"Mine"})
      << "nothing is merged: the first list of the category is found";
}

TEST(PlugSortFolderList, StoresItsCategoryAndNormalizesWhatItReads) {
  Held<PluginPresentation::PlugSortFolderList> list(new PluginPresentation::PlugSortFolderList);
  Held<Attributes> stored(new Attributes);
  list->save(Storage(*stored));
  EXPECT_TRUE(stored->contains("category")) << "written also when empty";

  Held<Attributes> document(new Attributes);
  document->setStringValue("category", text("Synths"));
  // Each entry is a queued value without a key of its own; "/A//B/" and "D/" must come out as
  // "A/B" and "D".
  for (const char* entry : {"/A//B/", "C", "D/"}) {
    document->queueObject(MutableCString(), new Boxed::String(text(entry)), AttributeFlags::kAdopt);
  }
  Held<PluginPresentation::PlugSortFolderList> loaded(new PluginPresentation::PlugSortFolderList);
  EXPECT_TRUE(loaded->load(Storage(*document)));
  EXPECT_EQ(textOf(loaded->getName()), "Synths");
  EXPECT_EQ(entriesOf(*loaded, false), (std::vector<std::string>{"A/B", "C", "D"})) << "in their order";
}

}  // namespace
}  // namespace QEL
