// FileFilter: filter documents in include and exclude mode, rules that
// depend on filter variables, and the names that rules match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/files/filefilter.h"
#include "foundation/storage/memorystreamobject.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/containers/stringdictionary.h"
#include "foundation/urls/url.h"
#include "foundation/tests/urltesting.h"

namespace QEL {
namespace {

using UrlTesting::utf8;

// Feeds small XML documents to a filter and then asks it about made-up Urls, so no file on disk is
// needed. The fixture builds the document text, streams it into the filter and wraps names as file
// or folder Urls for the match. Rule conditions read a variable table shared by the whole process,
// and they are settled while a document loads, so a test has to set its variables before it calls
// load. Matching afterwards uses the stored mode and rule lists alone.
constexpr int kFile = IUrlBase::kFile;
constexpr int kFolder = IUrlBase::kFolder;

// Puts the name below a Plugins folder, so a rule such as A.dll can match Plugins/A.dll only if
// the filter looks at the last part of the path. The type decides whether the file rules or the
// folder rules are asked.
Url named(const char* name, int type) {
  Url url;
  url.setPath(utf8((std::string("Plugins/") + name).c_str()), type);
  return url;
}

// Filter variables are process-wide: each test starts and ends without any.
class FileFilterDocument : public testing::Test {
 protected:
  void SetUp() override { FileFilter::getVariables().removeAll(); }
  void TearDown() override { FileFilter::getVariables().removeAll(); }

  static void setVariable(const char* name, const char* value) {
    FileFilter::getVariables().set(utf8(name).object(), utf8(value).object());
  }

  // Passes the length explicitly, so an empty string becomes a stream of zero bytes instead of an
  // error in the helper. The cast is needed because the stream takes a non-const pointer.
  static bool load(FileFilter& filter, const std::string& document) {
    MemoryStreamObject stream(const_cast<char*>(document.data()), static_cast<int>(document.size()));
    return filter.load(*stream.asByteStream());
  }

  // Mode and rules go into the text unescaped, so callers must pass valid XML fragments. An empty
  // rules string gives a root element without children.
  static std::string document(const char* mode, const std::string& rules) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FileFilter filtermode=\"") + mode + "\">" +
           rules + "</FileFilter>";
  }

  static bool passesFile(const FileFilter& filter, const char* name) { return filter.matches(named(name, kFile)); }
  static bool passesFolder(const FileFilter& filter, const char* name) {
    return filter.matches(named(name, kFolder));
  }

  // The test framework builds a new fixture for each test, so this filter starts without rules
  // every time. adopt takes over the reference that new created, without adding another.
  SharedPtr<FileFilter> filter = SharedPtr<FileFilter>::adopt(new FileFilter);
};

TEST_F(FileFilterDocument, WithoutADocumentEverythingPasses) {
  EXPECT_EQ(filter->getMode(), FileFilter::kExcludeMode);
  EXPECT_TRUE(passesFile(*filter, "a.so"));
  EXPECT_TRUE(passesFolder(*filter, "Temp"));
  IFileFilter* asInterface = nullptr;
  // The query hands out a reference of its own, which the release at the end of the test gives
  // back.
  ASSERT_EQ(queryInterfaceOf(filter->asUnknown(), &asInterface), kResultOk);
  EXPECT_TRUE(asInterface->matches(named("x", kFile)));
  asInterface->release();
}

TEST_F(FileFilterDocument, ExcludeModeTakesEverythingButTheListedNames) {
  ASSERT_TRUE(load(*filter, document("exclude", "<FileFilter.File name=\"*.pdb\"/>"
                                                "<FileFilter.File name=\"A.dll\"/>"
                                                "<FileFilter.Folder name=\"Temp\"/>")));
  EXPECT_EQ(filter->getMode(), FileFilter::kExcludeMode);
  // Pairs of rows differ in one point, either letter case or file against folder. The row
  // x.pdb.txt shows that *.pdb has to cover the whole name, since finding .pdb in the middle is
  // not enough.
  const struct {
    const char* name;
    int type;
    bool passes;
  } cases[] = {
      {"a.PDB", kFile, false},  // a wildcard ignores case
      {"x.pdb.txt", kFile, true},
      {"A.dll", kFile, false},
      {"a.dll", kFile, true},  // a plain name is compared exactly
      {"Temp", kFolder, false},
      {"temp", kFolder, true},
      {"Temp", kFile, true},  // folder rules say nothing about files
      {"A.dll", kFolder, true},
      {"b.so", kFile, true},
  };
  for (const auto& c : cases) {
    // The type is part of the message because Temp and A.dll appear once as a file and once as a
    // folder.
    EXPECT_EQ(filter->matches(named(c.name, c.type)), c.passes) << c.name << " type " << c.type;
  }
}

TEST_F(FileFilterDocument, IncludeModeTakesOnlyTheListedNames) {
  // Must come before load. Both rules carry conditions because a rule without any counts as
  // excluding and would let nothing through in include mode. With Gearbay, the first rule equals
  // its include text, and the second differs from its exclude text Other, so both names are
  // listed.
  setVariable(FileFilter::kApplicationIdentity, "Gearbay");
  ASSERT_TRUE(load(*filter, document("include",
                                     "<FileFilter.File name=\"devwatch*\" key=\"Application.identity\" "
                                     "include=\"Gearbay\"/>"
                                     "<FileFilter.File name=\"extra.so\" key=\"Application.identity\" "
                                     "exclude=\"Other\"/>")));
  EXPECT_EQ(filter->getMode(), FileFilter::kIncludeMode);
  EXPECT_FALSE(passesFile(*filter, "libDevWatch.so"));  // the whole name
  EXPECT_TRUE(passesFile(*filter, "DEVWATCH.so"));
  EXPECT_TRUE(passesFile(*filter, "extra.so"));
  EXPECT_FALSE(passesFile(*filter, "other.so"));
  // Only file rules: the folder list exists but is empty, so no folder passes.
  EXPECT_FALSE(passesFolder(*filter, "devwatch"));
  EXPECT_FALSE(passesFolder(*filter, "Resources"));
}

// A mode that is misspelled, empty or followed by a space does not make load fail. The filter
// falls back to exclude mode, so the same rule that would list a.so now blocks it.
TEST_F(FileFilterDocument, FilterModeMustBeIncludeExactly) {
  for (const char* mode : {"Include", "INCLUDE", "", "include "}) {
    // A new filter for each mode keeps the result of one round from hiding a failure in the next.
    auto other = SharedPtr<FileFilter>::adopt(new FileFilter);
    ASSERT_TRUE(load(*other, document(mode, "<FileFilter.File name=\"a.so\"/>"))) << mode;
    EXPECT_EQ(other->getMode(), FileFilter::kExcludeMode) << mode;
    EXPECT_FALSE(passesFile(*other, "a.so")) << mode;
    EXPECT_TRUE(passesFile(*other, "b.so")) << mode;
  }
  // Leaving the attribute out altogether gives the same fallback as a wrong value.
  auto noMode = SharedPtr<FileFilter>::adopt(new FileFilter);
  ASSERT_TRUE(load(*noMode, "<FileFilter><FileFilter.File name=\"a.so\"/></FileFilter>"));
  EXPECT_EQ(noMode->getMode(), FileFilter::kExcludeMode);
}

TEST_F(FileFilterDocument, VariablesDecideWhetherARuleIncludesOrExcludes) {
  // A rule excludes when the variable's value (empty when unset) equals its
  // exclude text, or when it has an include text that the value differs from.
  const struct {
    const char* conditions;
    const char* value;  // null: the variable is not set
    bool excludes;
  } cases[] = {
      {"", nullptr, true},  // no conditions: empty equals the empty exclude text
      {"", "Gearbay", true},
      {"key=\"Application.identity\" include=\"Gearbay\"", "Gearbay", false},
      {"key=\"Application.identity\" include=\"Gearbay\"", "Other", true},
      {"key=\"Application.identity\" include=\"Gearbay\"", nullptr, true},
      {"key=\"Application.identity\" include=\"Gearbay\"", "gearbay", true},  // values compare exactly
      {"key=\"Application.identity\" exclude=\"Gearbay\"", "Gearbay", true},
      {"key=\"Application.identity\" exclude=\"Gearbay\"", "Other", false},
      {"key=\"Application.identity\" exclude=\"Gearbay\"", nullptr, false},
      {"key=\"Application.identity\" include=\"A\" exclude=\"B\"", "A", false},
      {"key=\"Application.identity\" include=\"A\" exclude=\"B\"", "B", true},
      {"key=\"Application.identity\" include=\"A\" exclude=\"A\"", "A", true},
      {"key=\"Missing.variable\" include=\"Gearbay\"", "Gearbay", true},
  };
  for (const auto& c : cases) {
    // Without this, a row with a null value would still see the variable set by the row before it.
    FileFilter::getVariables().removeAll();
    if (c.value != nullptr) {
      setVariable(FileFilter::kApplicationIdentity, c.value);
    }
    const std::string rule = std::string("<FileFilter.File name=\"plugin.so\" ") + c.conditions + "/>";
    const std::string context = std::string(c.conditions) + " with " + (c.value ? c.value : "(unset)");

    auto excluding = SharedPtr<FileFilter>::adopt(new FileFilter);
    ASSERT_TRUE(load(*excluding, document("exclude", rule)));
    // Both modes expect the same answer for different reasons. In exclude mode an excluding rule
    // blocks the name, and an including rule leaves it alone. In include mode an including rule
    // lists the name, and an excluding rule leaves it unlisted, so it fails.
    EXPECT_EQ(passesFile(*excluding, "plugin.so"), !c.excludes) << "exclude mode: " << context;

    auto including = SharedPtr<FileFilter>::adopt(new FileFilter);
    ASSERT_TRUE(load(*including, document("include", rule)));
    EXPECT_EQ(passesFile(*including, "plugin.so"), !c.excludes) << "include mode: " << context;
  }
}

TEST_F(FileFilterDocument, VariablesCountWhenTheDocumentIsLoaded) {
  setVariable(FileFilter::kApplicationIdentity, "Gearbay");
  ASSERT_TRUE(load(*filter, document("include", "<FileFilter.File name=\"a.so\" key=\"Application.identity\" "
                                                "include=\"Gearbay\"/>")));
  // If conditions were evaluated again on each match, Other would now differ from the include text
  // Gearbay and a.so would fail.
  setVariable(FileFilter::kApplicationIdentity, "Other");
  EXPECT_TRUE(passesFile(*filter, "a.so"));
}

TEST_F(FileFilterDocument, ASecondDocumentReplacesTheRulesOfItsMode) {
  ASSERT_TRUE(load(*filter, document("exclude", "<FileFilter.File name=\"a.so\"/>")));
  ASSERT_TRUE(load(*filter, document("exclude", "<FileFilter.File name=\"b.so\"/>")));
  // a.so passes again because the new list took the place of the old one. Had the rules been added
  // together, both names would be blocked.
  EXPECT_TRUE(passesFile(*filter, "a.so"));
  EXPECT_FALSE(passesFile(*filter, "b.so"));

  setVariable("Mode", "on");
  // The key can be a variable name of the caller's choice. This load also switches the mode, so
  // a.so and b.so now fail for not being listed.
  ASSERT_TRUE(load(*filter, document("include", "<FileFilter.File name=\"c.so\" key=\"Mode\" include=\"on\"/>")));
  EXPECT_FALSE(passesFile(*filter, "a.so"));
  EXPECT_FALSE(passesFile(*filter, "b.so"));
  EXPECT_TRUE(passesFile(*filter, "c.so"));

  // A clone keeps mode and rules, even when the original loads again.
  auto clone = SharedPtr<Object>::adopt(filter->clone());
  // An include document without rules lists nothing, so c.so stops passing in the original while
  // the clone still lets it through.
  ASSERT_TRUE(load(*filter, document("include", "")));
  EXPECT_FALSE(passesFile(*filter, "c.so"));
  // The pointer refers to the object that clone owns and is not released here, so it must not be
  // used after clone is gone.
  auto* copy = castObject<FileFilter>(clone->asUnknown());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getMode(), FileFilter::kIncludeMode);
  EXPECT_TRUE(passesFile(*copy, "c.so"));
}

TEST_F(FileFilterDocument, BadDocumentsLeaveTheFilterAsItWas) {
  ASSERT_TRUE(load(*filter, document("exclude", "<FileFilter.File name=\"a.so\"/>")));
  // The last two texts ask for include mode and hold a complete rule for b.so. If any of that were
  // applied before the error was noticed, the mode would change or b.so would stop passing.
  const std::string bad[] = {
      "",
      "not xml at all",
      "<FileFilter filtermode=\"include\"><FileFilter.File name=\"b.so\"/>",  // cut short
      "<OtherRoot filtermode=\"include\"><FileFilter.File name=\"b.so\"/></OtherRoot>",
  };
  for (const std::string& text : bad) {
    EXPECT_FALSE(load(*filter, text)) << text;
    EXPECT_EQ(filter->getMode(), FileFilter::kExcludeMode) << text;
    EXPECT_FALSE(passesFile(*filter, "a.so")) << text;
    EXPECT_TRUE(passesFile(*filter, "b.so")) << text;
  }
}

TEST_F(FileFilterDocument, OtherElementsAndMissingAttributesAreHarmless) {
  // The element Unknown has a name attribute but is not a rule element, so b.so is not blocked.
  // The file rule without a name must neither match other names nor stop the c.so rule after it
  // from being read.
  ASSERT_TRUE(load(*filter, document("exclude", "<Url url=\"file:///a.so\"/>"
                                                "<Unknown name=\"b.so\"/>"
                                                "<FileFilter.File/>"
                                                "<FileFilter.File name=\"c.so\"/>")));
  EXPECT_TRUE(passesFile(*filter, "a.so"));
  EXPECT_TRUE(passesFile(*filter, "b.so"));
  EXPECT_FALSE(passesFile(*filter, "c.so"));
}

TEST_F(FileFilterDocument, HostileWildcardsInADocumentDoNotHang) {
  // As an expression this backtracks without end on a long name; the
  // expression library gives up and the rule simply does not match.
  ASSERT_TRUE(load(*filter, document("exclude", "<FileFilter.File name=\"*a*a*a*a*a*a*a*a*a*a*a*a*a*b\"/>"
                                                "<FileFilter.File name=\"*(*\"/>"
                                                "<FileFilter.File name=\"*[*\"/>")));
  // The pattern has to end in b but the name ends in .so, so no split of the sixty letters can
  // succeed, and a matcher that backtracks would try a huge number of them. Failing to match means
  // the file passes in exclude mode.
  EXPECT_TRUE(passesFile(*filter, (std::string(60, 'a') + "b.so").c_str()));
  // A short name that fits the same pattern is still blocked, which shows that the rule was
  // accepted on loading and gave up above only because of the long name.
  EXPECT_FALSE(passesFile(*filter, (std::string(13, 'a') + "b").c_str()));
  // Brackets have a meaning in expressions, but in a wildcard they stand for themselves. In *(*
  // the first star takes lib and the second takes x).so.
  EXPECT_FALSE(passesFile(*filter, "lib(x).so"));
  EXPECT_FALSE(passesFile(*filter, "[x].so"));
}

}  // namespace
}  // namespace QEL
