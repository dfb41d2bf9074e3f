// Themes from a folder, a zip package and a package in memory: images, styles and
// forms by name, titles through the string table, and the order in which
// themes stand.
#include <gtest/gtest.h>

#include <string>

#include "guitestsupport.h"
#include "qel/filetypes.h"
#include "qel/graphics.h"
#include "qel/locale.h"
#include "qel/theme.h"
#include "testsupport/held.h"
#include "testsupport/temporaryfolder.h"
#include "testsupport/zipwriter.h"

using TestSupport::Held;
using guitest::PathUrl;
using guitest::makeText;
using guitest::utf8;

namespace {

// Tells saveImage which format to write, so every test image goes to disk as a PNG.
const QEL::FileTypeRecord kPng{"PNG", "png", "image/png"};

// PNG bytes of a transparent image of the size.
std::string pngBytes(int width, int height) {
  Held<QEL::IImage> image(QELGetGraphicsHelper()->createBitmap(width, height, QEL::IGraphicsHelper::kBitmapFormatRGBA, 1));
  // The image goes through a scratch file because saveImage writes to a stream and the callers
  // want plain bytes.
  TestSupport::TemporaryFolder scratch("gearbay-png");
  PathUrl file(scratch / "image.png", QEL::IUrlBase::kFile);
  QEL::IByteStream* stream = QELGetFileSystem()->openStream(file, QEL::FileOpenMode::kCreateFile, 0);
  EXPECT_NE(stream, nullptr);
  EXPECT_TRUE(QELGetGraphicsHelper()->saveImage(*stream, *image, kPng, nullptr));
  // The stream is let go before the file is read back, since bytes it still held could be missing
  // from the result.
  stream->release();
  return guitest::readFile(scratch / "image.png");
}

// Joins three bytes into one 24-bit number and cuts it into four 6-bit digits, so "Man" is
// 0x4D616E, digits 19, 22, 5 and 46, written "TWFu". A rest of one or two bytes is filled up with
// zero bits and marked with equals signs; empty input gives an empty string.
std::string base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t at = 0;
  // Adding to the index instead of subtracting from the size matters: size() is unsigned, and
  // size() - 2 would wrap round for inputs shorter than two bytes.
  for (; at + 2 < bytes.size(); at += 3) {
    // Each byte goes through uint8_t first. Where char is signed, a byte such as 0x89, with which
    // every PNG begins, would otherwise spread its sign over the upper bits and n >> 18 would
    // index past the 64 digits.
    const uint32_t n = uint32_t(uint8_t(bytes[at])) << 16 | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint8_t(bytes[at + 2]);
    out += {kDigits[n >> 18], kDigits[(n >> 12) & 63], kDigits[(n >> 6) & 63], kDigits[n & 63]};
  }
  // One byte left fills two digits, the second with four zero bits: "M" becomes "TQ==".
  if (at + 1 == bytes.size()) {
    const uint32_t n = uint32_t(uint8_t(bytes[at])) << 16;
    out += {kDigits[n >> 18], kDigits[(n >> 12) & 63], '=', '='};
  } else if (at + 2 == bytes.size()) {
    // Two bytes left fill three digits, the last with two zero bits: "Ma" becomes "TWE=".
    const uint32_t n = uint32_t(uint8_t(bytes[at])) << 16 | uint32_t(uint8_t(bytes[at + 1])) << 8;
    out += {kDigits[n >> 18], kDigits[(n >> 12) & 63], kDigits[(n >> 6) & 63], '='};
  }
  return out;
}

// Copies the title out as UTF-8 and then gives back the string reference that getAttribute handed
// over, so callers have nothing to release.
std::string titleOf(QEL::IView* view) {
  QEL::VariantRecord title;
  EXPECT_TRUE(view->getAttribute(title, QEL::IView::kTitle));
  std::string text = utf8(title.string);
  title.string->release();
  return text;
}

// Lives on the test's stack; counts only.
class Controller final : public QEL::IUnknown {
 public:
  // Offers no interface at all; the out pointer is cleared so that a caller never reads a stale
  // one.
  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return ++count; }
  // Reaching zero deletes nothing, because the object is a local variable of the test.
  uint32_t release() override { return --count; }
  // Starts at one for the test itself, so a count of 2 means that one other holder has retained
  // it.
  uint32_t count = 1;
};

// Mixes entries that work with ones that must fail on their own without spoiling the load: Escape
// points above the theme folder, Missing names no file, and the colour "broken" is a word instead
// of hex digits. The button lies inside the group, so it is a grandchild of the form.
const char* const kThemeDocument = R"(<Theme name="default">
  <Image name="Logo" url="images/logo.png"/>
  <Image name="Escape" url="../outside.png"/>
  <Image name="Missing" url="images/none.png"/>
  <Style name="Standard">
    <Color name="textcolor" value="#202020"/>
    <Color name="broken" value="green"/>
    <Metric name="padding" value="4.5"/>
    <Font name="textfont" face="Sans" size="10" style="1"/>
  </Style>
  <Form name="AboutApplication" title="About $APPNAME" width="400" height="300" style="Standard">
    <View class="Label" name="version" param="appNameAndVersion"/>
    <View class="Group" name="buttons"><View class="Button" name="ok" title="OK" result="1"/></View>
  </Form>
</Theme>)";

// Gives each test a fresh folder with a ready theme in it, and empties the theme manager
// afterwards. The manager comes from a global function, so a theme or second location left behind
// would show up in the next test.
class ThemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder / "default.theme/images");
    guitest::writeFile(folder / "default.theme/theme.xml", kThemeDocument);
    guitest::writeFile(folder / "default.theme/images/logo.png", pngBytes(2, 3));
    // Lies beside the theme folder, exactly where "../outside.png" leads. Because the file exists,
    // a null image for Escape shows a refusal and not just a missing file.
    guitest::writeFile(folder / "outside.png", pngBytes(1, 1));
  }
  void TearDown() override {
    manager->setSecondLocation(nullptr);
    // Unloading the current theme brings back the one loaded before it, so the loop works down the
    // pile until none is current.
    while (QEL::ITheme* theme = manager->getCurrentTheme()) {
      manager->unloadTheme(theme);
    }
  }

  // Loads the path as a folder location and returns the theme, or null on failure. Tests don't
  // release the result; TearDown unloads whatever is still loaded.
  QEL::ITheme* load(const std::string& path, QEL::IStringTable* strings = nullptr) {
    PathUrl location(path, QEL::IUrlBase::kFolder);
    // Starts as a non-null pointer that must never be used, so that a failing loadTheme has to
    // write null itself to pass the check below.
    QEL::ITheme* theme = reinterpret_cast<QEL::ITheme*>(1);
    const QEL::tresult result = manager->loadTheme(&theme, location, "gearbay", strings, nullptr);
    EXPECT_EQ(result == QEL::kResultOk, theme != nullptr);
    return theme;
  }

  QEL::IThemeManager* manager = QELGetThemeManager();
  TestSupport::TemporaryFolder folder{"gearbay-theme"};
};

TEST_F(ThemeTest, AFolderThemeGivesImagesAndStylesByName) {
  EXPECT_STREQ(manager->getThemeFileType()->extension, "theme");
  QEL::ITheme* theme = load(folder / "default.theme");
  ASSERT_NE(theme, nullptr);
  EXPECT_STREQ(theme->getName(), "default");
  EXPECT_EQ(manager->getCurrentTheme(), theme);

  QEL::IImage* logo = theme->getImage("Logo");
  ASSERT_NE(logo, nullptr);
  // Width and height differ, so a reader that swapped them would be caught.
  EXPECT_EQ(logo->getWidth(), 2);
  EXPECT_EQ(logo->getHeight(), 3);
  EXPECT_EQ(theme->getImage("Logo"), logo);  // read once, kept
  EXPECT_EQ(theme->getImage("Escape"), nullptr);  // a theme reads nothing outside its folder
  EXPECT_EQ(theme->getImage("Missing"), nullptr);
  EXPECT_EQ(theme->getImage("Unknown"), nullptr);

  QEL::IVisualStyle* style = theme->getStyle("Standard");
  ASSERT_NE(style, nullptr);
  uint32_t colour = 0;
  EXPECT_TRUE(style->getColor(colour, "textcolor"));
  // The document gives six digits only; the colour comes back with FF in the top byte above them.
  EXPECT_EQ(colour, 0xFF202020u);
  EXPECT_FALSE(style->getColor(colour, "broken"));
  double padding = 0;
  EXPECT_TRUE(style->getMetric(padding, "padding"));
  EXPECT_DOUBLE_EQ(padding, 4.5);
  QEL::FontRecord font;
  ASSERT_TRUE(style->getFont(font, "textfont"));
  EXPECT_STREQ(font.face, "Sans");
  EXPECT_FLOAT_EQ(font.size, 10);
  // Filled in beforehand to show that asking for a font the style lacks leaves the caller's record
  // as it was.
  QEL::FontRecord fallback{"Default", 9, 0};
  EXPECT_FALSE(style->getFont(fallback, "titlefont"));
  EXPECT_STREQ(fallback.face, "Default");
  EXPECT_EQ(theme->getStyle("Other"), nullptr);
}

TEST_F(ThemeTest, AZipPackageIsTheFolderPackedWithItsImages) {
  const std::string package = folder / "packed.theme";
  // The entries sit at the root of the archive, without a "default.theme/" prefix. With
  // outside.png at that root too, a reader that merely dropped the ".." from "../outside.png"
  // would find it and fail the Escape check.
  guitest::writeFile(package, TestSupport::zipArchive({{"theme.xml", kThemeDocument},
                                                       {"images/logo.png", pngBytes(2, 3)},
                                                       {"outside.png", pngBytes(1, 1)}}));
  PathUrl location(package, QEL::IUrlBase::kFile);
  QEL::ITheme* theme = nullptr;
  ASSERT_EQ(manager->loadTheme(&theme, location, "gearbay", nullptr, nullptr), QEL::kResultOk);
  ASSERT_NE(theme, nullptr);
  // The name comes from the document's name attribute, not from the file name packed.theme.
  EXPECT_STREQ(theme->getName(), "default");
  EXPECT_EQ(theme->countForms(), 1);
  QEL::IImage* logo = theme->getImage("Logo");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->getWidth(), 2);
  EXPECT_EQ(logo->getHeight(), 3);
  EXPECT_EQ(theme->getImage("Escape"), nullptr) << "a name that climbs out of the package reads nothing";
  EXPECT_EQ(theme->getImage("Missing"), nullptr);

  // The archive itself is sound, but the document in it breaks off inside its first tag.
  guitest::writeFile(folder / "broken.theme", TestSupport::zipArchive({{"theme.xml", "<Theme"}}));
  PathUrl broken(folder / "broken.theme", QEL::IUrlBase::kFile);
  QEL::ITheme* none = nullptr;
  EXPECT_EQ(manager->loadTheme(&none, broken, "gearbay", nullptr, nullptr), QEL::kResultFailed);
  EXPECT_EQ(manager->getCurrentTheme(), theme) << "a package that holds no theme leaves the current one";
  // A sound document that is no theme lets go of its package too (the
  // leak checker of the instrumented build sees one that stays).
  guitest::writeFile(folder / "other.theme", TestSupport::zipArchive({{"theme.xml", "<Palette/>"}}));
  PathUrl other(folder / "other.theme", QEL::IUrlBase::kFile);
  EXPECT_EQ(manager->loadTheme(&none, other, "gearbay", nullptr, nullptr), QEL::kResultFailed);
  EXPECT_EQ(none, nullptr);
}

TEST_F(ThemeTest, FormsAreMadeByNameWithTheirControllerAndTranslatedTitles) {
  QEL::ILocaleManager* locales = QELGetLocaleManager();
  QEL::IStringTable* strings = nullptr;
  ASSERT_EQ(locales->createStringTable(&strings, reinterpret_cast<QEL::ModuleRef>(0x7e57)), QEL::kResultOk);
  // The key still contains the variable, so the title is looked up first and filled in second:
  // "About $APPNAME" becomes "Über $APPNAME", then "Über Gearbay". Filling in first would give
  // "About Gearbay", which matches no entry.
  const QEL::StringTableEntry entries[] = {{"Theme", "About $APPNAME", "Über $APPNAME"}};
  strings->addEntries(entries, 1);
  QEL::ITextVariables* variables = nullptr;
  // The variables are another interface of the same string table; the reference gained by asking
  // is released once the variable is set.
  ASSERT_EQ(strings->queryInterface(QEL::ITextVariables::iid, reinterpret_cast<void**>(&variables)), QEL::kResultOk);
  Held<QEL::IStringObject> appName(makeText("Gearbay"));
  variables->setVariable("APPNAME", appName.get());
  variables->release();

  QEL::ITheme* theme = load(folder / "default.theme", strings);
  locales->releaseStringTable(strings);  // the theme keeps what it needs
  ASSERT_NE(theme, nullptr);
  Controller controller;
  EXPECT_EQ(theme->createView("Unknown", &controller, nullptr), nullptr);
  Held<QEL::IView> form(theme->createView("AboutApplication", &controller, nullptr));
  ASSERT_NE(form.get(), nullptr);
  EXPECT_EQ(controller.count, 2u);  // the test's and the form's
  EXPECT_STREQ(form->getClassName(), "Form");
  EXPECT_EQ(titleOf(form.get()), "Über Gearbay");
  EXPECT_EQ(form->getController(), &controller);
  EXPECT_EQ(form->getStyle(), theme->getStyle("Standard"));

  // The search goes below the direct children, since the button lies inside the group.
  QEL::IView* ok = form->findView("ok");
  ASSERT_NE(ok, nullptr);
  EXPECT_STREQ(ok->getProperty("result"), "1");
  // The button answers with the form's controller, although making the form raised the
  // controller's count by only one.
  EXPECT_EQ(ok->getController(), &controller);
  // Counts direct children only, the label and the group; the button belongs to the group.
  EXPECT_EQ(form->countChildren(), 2);
  EXPECT_STREQ(form->getChild(0)->getProperty("param"), "appNameAndVersion");
  EXPECT_EQ(form->getChild(0)->getProperty("missing"), nullptr);

  Held<QEL::IStringObject> retitled(makeText("Gearbay Terms of Service"));
  QEL::VariantRecord value;
  // The record is a tagged value: the type must say string for the string member to be the one
  // that counts.
  value.type = QEL::VariantRecord::kString;
  value.string = retitled.get();
  EXPECT_TRUE(form->setAttribute(QEL::IView::kTitle, value));
  EXPECT_EQ(titleOf(form.get()), "Gearbay Terms of Service");
  QEL::VariantRecord width;
  ASSERT_TRUE(form->getAttribute(width, QEL::IView::kWidth));
  EXPECT_EQ(width.intValue, 400);
}

// A view kept past its form (and its theme's unloading) still reads its
// document; the controller went with the form.
TEST_F(ThemeTest, AViewKeptPastItsFormStillAnswersWithoutAController) {
  QEL::ITheme* theme = load(folder / "default.theme");
  ASSERT_NE(theme, nullptr);
  Controller controller;
  // A plain pointer instead of Held, because the test has to release the form itself halfway
  // through.
  QEL::IView* form = theme->createView("AboutApplication", &controller, nullptr);
  ASSERT_NE(form, nullptr);
  Held<QEL::IView> group(form->findView("buttons"));
  group->retain();  // findView adds no reference
  Held<QEL::IView> ok(form->findView("ok"));
  ok->retain();
  // Returns the parent for comparison only; nothing is retained for the caller, so the result must
  // not be used to call into a view that may be gone.
  const auto parentOf = [](QEL::IView* view) -> QEL::IUnknown* {
    QEL::IViewTree* tree = nullptr;
    if (view->queryInterface(QEL::IViewTree::iid, reinterpret_cast<void**>(&tree)) != QEL::kResultOk) {
      ADD_FAILURE() << "a view of a form knows where it sits";
      return nullptr;
    }
    QEL::IUnknown* parent = tree->getParentView();
    tree->release();
    return parent;
  };
  EXPECT_EQ(parentOf(ok.get()), static_cast<QEL::IUnknown*>(group.get()));
  EXPECT_EQ(parentOf(group.get()), static_cast<QEL::IUnknown*>(form));
  EXPECT_EQ(parentOf(form), nullptr);
  // Drops the only reference to the form while the test still holds the group and the button.
  form->release();
  EXPECT_EQ(controller.count, 1u) << "the form let go of its controller";
  EXPECT_EQ(parentOf(group.get()), nullptr) << "the form is gone";
  // The group is still alive, so the button keeps its parent even though the group has lost its
  // own.
  EXPECT_EQ(parentOf(ok.get()), static_cast<QEL::IUnknown*>(group.get()));
  // The manager gives up the theme while two of its views are still held; the reads below rely on
  // what those views keep alive.
  manager->unloadTheme(theme);

  // Both answer null instead of a pointer to a controller they no longer have a claim to.
  EXPECT_EQ(ok->getController(), nullptr);
  EXPECT_EQ(group->getController(), nullptr);
  EXPECT_STREQ(ok->getProperty("result"), "1");
  EXPECT_EQ(titleOf(ok.get()), "OK");
  ASSERT_NE(ok->getStyle(), nullptr) << "the form's style, from the theme the view still holds";
  uint32_t colour = 0;
  EXPECT_TRUE(ok->getStyle()->getColor(colour, "textcolor"));
  EXPECT_EQ(group->getChild(0), ok.get());
}

TEST_F(ThemeTest, APackageInMemoryHoldsItsImagesInline) {
  // The Logo image is carried as base64 in the data attribute. Damaged holds characters outside
  // the base64 alphabet; it must cost only that one image, not the whole theme.
  const std::string package = "<Theme name=\"embedded\"><Image name=\"Logo\" data=\"" + base64(pngBytes(4, 1)) +
                              "\"/><Image name=\"Damaged\" data=\"!!notbase64\"/><Form name=\"Main\"/></Theme>";
  QEL::ITheme* theme = nullptr;
  ASSERT_EQ(manager->loadThemeFromMemory(&theme, package.data(), int(package.size()), "gearbay", nullptr, nullptr),
            QEL::kResultOk);
  ASSERT_NE(theme->getImage("Logo"), nullptr);
  EXPECT_EQ(theme->getImage("Logo")->getWidth(), 4);
  EXPECT_EQ(theme->getImage("Damaged"), nullptr);
  EXPECT_EQ(theme->countForms(), 1);
  EXPECT_STREQ(theme->getFormName(0), "Main");
}

TEST_F(ThemeTest, AThemeThatCannotBeReadLeavesTheCurrentOne) {
  // A good theme is loaded first, so that there is a current one for the failed loads to leave
  // alone.
  QEL::ITheme* good = load(folder / "default.theme");
  ASSERT_NE(good, nullptr);
  std::filesystem::create_directories(folder / "empty.theme");
  guitest::writeFile(folder / "wrongroot.theme", "<Skin/>");
  guitest::writeFile(folder / "broken.theme", "<Theme><Form name=\"x\">");
  // Four ways to fail: a path that was never made, a folder without theme.xml, a root element
  // other than Theme, and a document whose elements are not closed.
  for (const char* name : {"missing.theme", "empty.theme", "wrongroot.theme", "broken.theme"}) {
    EXPECT_EQ(load(folder / name), nullptr) << name;
  }
  EXPECT_EQ(manager->getCurrentTheme(), good);
  QEL::ITheme* none = reinterpret_cast<QEL::ITheme*>(1);
  EXPECT_EQ(manager->loadThemeFromMemory(&none, "", 0, "gearbay", nullptr, nullptr), QEL::kResultFailed);
  EXPECT_EQ(none, nullptr);
}

// Links in the theme folder are followed only while they stay inside it.
TEST_F(ThemeTest, ImagesReachedThroughLinksMustStayInsideTheThemeFolder) {
  const std::string theme = folder / "linked.theme";
  std::filesystem::create_directories(theme + "/images");
  std::filesystem::create_directories(folder / "elsewhere");
  guitest::writeFile(theme + "/images/logo.png", pngBytes(2, 3));
  guitest::writeFile(folder / "elsewhere/secret.png", pngBytes(5, 5));
  std::filesystem::create_symlink(folder / "outside.png", theme + "/absolute.png");
  // A relative link is resolved from the folder it lies in, so this one also ends at outside.png
  // beside the theme.
  std::filesystem::create_symlink("../outside.png", theme + "/relative.png");
  // Here the folder is the link, and the file behind it is an ordinary one, so checking only the
  // last part of the path would miss it.
  std::filesystem::create_directory_symlink(folder / "elsewhere", theme + "/images/more");
  std::filesystem::create_symlink("images/logo.png", theme + "/inner.png");
  // None of these addresses contains "..", so their text alone doesn't tell which ones leave the
  // folder; the links have to be followed.
  guitest::writeFile(theme + "/theme.xml", R"(<Theme name="linked">
    <Image name="Absolute" url="absolute.png"/>
    <Image name="Relative" url="relative.png"/>
    <Image name="ThroughFolder" url="images/more/secret.png"/>
    <Image name="Inner" url="inner.png"/>
  </Theme>)");

  QEL::ITheme* loaded = load(theme);
  ASSERT_NE(loaded, nullptr);
  const struct {
    const char* image;
    bool read;
  } cases[] = {{"Absolute", false}, {"Relative", false}, {"ThroughFolder", false}, {"Inner", true}};
  for (const auto& testCase : cases) {
    EXPECT_EQ(loaded->getImage(testCase.image) != nullptr, testCase.read) << testCase.image;
  }
}

// A theme document has a size bound: one over it is refused with a word
// that names it and the bound, from a folder and from memory alike.
TEST_F(ThemeTest, AThemeDocumentOverItsSizeBoundIsRefusedAndNamed) {
  // Equals 4194304, the number that the refusal must print.
  constexpr size_t kBound = 4 * 1024 * 1024;
  const std::string head = R"(<Theme name="big"><Form name="Main"/>)";
  const std::string tail = "</Theme>";
  std::string padding = "<!--";
  // The size already includes the opening "<!--", and the 3 leaves room for the closing "-->", so
  // head, padding and tail add up to exactly the bound.
  padding.resize(kBound - head.size() - tail.size() - 3, 'x');
  padding += "-->";
  const std::string atBound = head + padding + tail;
  ASSERT_EQ(atBound.size(), kBound);
  std::filesystem::create_directories(folder / "big.theme");
  std::filesystem::create_directories(folder / "huge.theme");
  guitest::writeFile(folder / "big.theme/theme.xml", atBound);
  // One newline after the root element keeps the document well formed, so its size, one byte over,
  // is the only reason to refuse it.
  guitest::writeFile(folder / "huge.theme/theme.xml", atBound + "\n");

  std::string told;
  // The lambda captures nothing, as a plain function pointer requires; the string to append to
  // travels through the context argument.
  QELSetDebugOutputFunction([](void* context, const char* text) { static_cast<std::string*>(context)->append(text); },
                            &told);
  EXPECT_EQ(load(folder / "huge.theme"), nullptr);
  const std::string huge = atBound + "\n";
  QEL::ITheme* fromMemory = reinterpret_cast<QEL::ITheme*>(1);
  EXPECT_EQ(manager->loadThemeFromMemory(&fromMemory, huge.data(), int(huge.size()), "hugepackage", nullptr, nullptr),
            QEL::kResultFailed);
  EXPECT_EQ(fromMemory, nullptr);
  // Taken out again before the string it writes to goes out of scope.
  QELSetDebugOutputFunction(nullptr, nullptr);
  // A theme from a folder is named by the path of its document, one from memory by the package
  // name given to the call.
  EXPECT_NE(told.find(folder / "huge.theme/theme.xml"), std::string::npos) << told;
  EXPECT_NE(told.find("hugepackage"), std::string::npos) << told;
  EXPECT_NE(told.find("4194304 bytes"), std::string::npos) << told;

  QEL::ITheme* big = load(folder / "big.theme");
  ASSERT_NE(big, nullptr) << "a document at the bound is read";
  EXPECT_STREQ(big->getFormName(0), "Main");
}

TEST_F(ThemeTest, TheSecondLocationTakesPrecedenceAndUnloadingFallsBack) {
  // Loaded before the second location is set, so this theme has no part of it and is the one to
  // fall back to.
  QEL::ITheme* first = load(folder / "default.theme");
  guitest::writeFile(folder / "user.theme",
                     R"(<Theme name="user"><Form name="AboutApplication" title="Mine"/></Theme>)");
  PathUrl second(folder / "user.theme", QEL::IUrlBase::kFile);
  // Has to come before the next load, which is the one meant to pick up the user's theme.
  manager->setSecondLocation(&second);
  QEL::ITheme* layered = load(folder / "default.theme");
  ASSERT_NE(layered, nullptr);
  // The layered theme keeps the name of the one at the given location, although the second calls
  // itself "user".
  EXPECT_STREQ(layered->getName(), "default");
  Held<QEL::IView> about(layered->createView("AboutApplication", nullptr, nullptr));
  EXPECT_EQ(titleOf(about.get()), "Mine");
  EXPECT_NE(layered->getImage("Logo"), nullptr);  // what the second lacks comes from the theme

  EXPECT_EQ(manager->getCurrentTheme(), layered);
  EXPECT_EQ(manager->unloadTheme(layered), QEL::kResultOk);
  // The theme is no longer in the manager's list, so a second unload changes nothing and says so
  // with kResultFalse.
  EXPECT_EQ(manager->unloadTheme(layered), QEL::kResultFalse);
  EXPECT_EQ(manager->getCurrentTheme(), first);
  // The form made before keeps its theme alive.
  EXPECT_EQ(titleOf(about.get()), "Mine");
}

}  // namespace
