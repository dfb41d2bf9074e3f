// The terms: shown once per language, the language's own file winning,
// nothing stored on a refusal, and no agreement assumed from terms that
// cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/application/eulacomponent.h"
#include "app/components/rootcomponent.h"
#include "app/parameters/parameterinterface.h"
#include "app/tests/componenttesting.h"
#include "foundation/settings/settings.h"
#include "foundation/storage/attributes.h"
#include "foundation/urls/url.h"
#include "qel/locale.h"
#include "qel/graphics.h"
#include "qel/presenter.h"
#include "qel/refcountedobject.h"
#include "qel/system.h"
#include "qel/textview.h"
#include "qel/theme.h"
#include "testsupport/held.h"
#include "testsupport/temporaryfolder.h"

namespace QEL {
namespace {

using ComponentTesting::textOf;
using TestSupport::Held;
using TestSupport::TemporaryFolder;

// "EULADialog" is the form the component asks for by default, and its label is bound to the
// parameter "EULAText". Of the two styles only "Large" has a font called "textfont"; "Plain" has
// just a metric, for the case where a style offers no text font.
constexpr const char* kTheme = R"(<Theme name="eula">
  <Style name="Large"><Font name="textfont" face="Serif" size="20" style="0"/></Style>
  <Style name="Plain"><Metric name="padding" value="4"/></Style>
  <Form name="EULADialog" title="Terms" width="400" height="300">
    <View class="Label" name="text" param="EULAText"/>
    <View class="Button" name="accept" title="Accept" result="1"/>
  </Form>
</Theme>)";

Url folderUrl(const std::string& path) {
  Url url;
  url.fromPosixPath(path.c_str(), IUrlBase::kFolder);
  return url;
}

// A theme holding the terms form, the terms folder and an empty "EULA"
// settings section; the language is English at the start and at the end.
class EULATest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(folder / "eula.theme");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before loadTheme reads it.
    std::ofstream(folder / "eula.theme/theme.xml") << kTheme;
    std::filesystem::create_directory(folder / "license");
    ASSERT_EQ(QELGetThemeManager()->loadTheme(&theme, folderUrl(folder / "eula.theme"), "test", nullptr,
                                              QELGetMainModuleRef()),
              kResultOk);
    // Settings, presenter and language are shared by the whole process. An acceptance left by an
    // earlier test would suppress the dialog, so they are reset here and again in TearDown.
    section()->removeAll();
    QELGetHeadlessPresenter()->clear();
    QELGetLocaleManager()->setLanguage("en");
  }
  void TearDown() override {
    QELGetThemeManager()->unloadTheme(theme);
    QELGetLocaleManager()->setLanguage("en");
    QELGetHeadlessPresenter()->clear();
    section()->removeAll();
  }

  static Attributes* section() { return Settings::instance()->getAttributes(String("EULA")); }
  // The presenter records other requests too, so only dialogs are counted. getRecord returns false
  // past the last record, which ends the loop.
  static int dialogsShown() {
    int count = 0;
    PresenterRecord record;
    for (int i = 0; QELGetHeadlessPresenter()->getRecord(record, i); ++i) {
      count += record.kind == PresenterRequest::kDialog ? 1 : 0;
    }
    return count;
  }
  // One answer serves one dialog. A test that expects two dialogs to be accepted has to queue two
  // answers.
  static void answerDialog(int result) { QELGetHeadlessPresenter()->addAnswer(PresenterRequest::kDialog, "EULADialog", result); }
  void writeTerms(const char* name, const char* text) { std::ofstream(folder / (std::string("license/") + name)) << text; }

  bool run(EULAComponent& component) {
    const Url license = folderUrl(folder / "license");
    return component.runAgreement(&license);
  }
  // Reads the parameter the form's label is bound to, so this is the text the dialog had to show.
  static std::string shownText(EULAComponent& component) {
    String text;
    component.findParameterByTag(EULAComponent::kTextTag)->toString(text);
    return textOf(text);
  }

  TemporaryFolder folder;
  ITheme* theme = nullptr;
};

TEST_F(EULATest, ShownOncePerLanguageAndAcceptanceStoredUnderTheLanguage) {
  writeTerms("EULA.txt", "Be nice.");
  Held<EULAComponent> component(new EULAComponent);

  answerDialog(DialogResult::kOkay);
  EXPECT_TRUE(run(*component));
  EXPECT_EQ(dialogsShown(), 1);
  // The text is taken over line by line with a line end after each, so "Be nice." gains a newline
  // the file doesn't have.
  EXPECT_EQ(shownText(*component), "Be nice.\n");
  EXPECT_EQ(section()->getInt("accepted-en"), 1);
  PresenterRecord record;
  ASSERT_TRUE(QELGetHeadlessPresenter()->getRecord(record, 0));
  EXPECT_EQ(std::string(record.title), textOf(RootComponent::instance().getTitleOrName()) + " End User License Agreement");

  EXPECT_TRUE(run(*component));
  EXPECT_EQ(dialogsShown(), 1);  // accepted earlier: no second dialog

  // No EULA-de.txt exists, so the general file is shown again. The earlier consent is stored under
  // "accepted-en" and doesn't count for German, which brings the dialogs to 2.
  QELGetLocaleManager()->setLanguage("de");
  answerDialog(DialogResult::kOkay);
  EXPECT_TRUE(run(*component));
  EXPECT_EQ(dialogsShown(), 2);
  EXPECT_EQ(section()->getInt("accepted-de"), 1);
}

TEST_F(EULATest, TheLanguagesOwnTermsAreShown) {
  writeTerms("EULA.txt", "Be nice.");
  // Both files are present, so finding the general one first would show the wrong text.
  writeTerms("EULA-de.txt", "Sei nett.");
  QELGetLocaleManager()->setLanguage("de");
  Held<EULAComponent> component(new EULAComponent);
  answerDialog(DialogResult::kOkay);
  EXPECT_TRUE(run(*component));
  EXPECT_EQ(shownText(*component), "Sei nett.\n");
}

TEST_F(EULATest, DecliningOrClosingStoresNothing) {
  writeTerms("EULA.txt", "Be nice.");
  Held<EULAComponent> component(new EULAComponent);
  answerDialog(DialogResult::kCancel);
  EXPECT_FALSE(run(*component));
  EXPECT_FALSE(run(*component));  // unscripted: the dialog is closed
  EXPECT_EQ(dialogsShown(), 2);
  // Asking for the key itself tells an absent entry from a stored 0, which getInt alone might not.
  EXPECT_FALSE(section()->contains("accepted-en"));
}

// What the terms file is decides whether a dialog is needed at all.
TEST_F(EULATest, TermsFileCases) {
  struct Case {
    const char* name;
    const char* content;   // null: no file; "<folder>": a folder in its place
    bool expected;
    bool stored;
  };
  // An empty file counts as accepted and is stored. A missing file lets the start go on but stores
  // nothing, so terms added later are still shown. A folder in the file's place exists but can't
  // be read, and that has to stop the start.
  const Case cases[] = {
      {"empty file: nothing to accept", "", true, true},
      {"no file: no terms", nullptr, true, false},
      {"unreadable: an error, never an agreement", "<folder>", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all copes with a file, a folder or nothing at all, whichever the previous case left
    // behind.
    std::filesystem::remove_all(folder / "license/EULA.txt");
    // The first case stores "accepted-en". Left in place, it would make the later cases return
    // early without looking at the file.
    section()->removeAll();
    QELGetHeadlessPresenter()->clear();
    if (c.content != nullptr && std::string(c.content) == "<folder>") {
      std::filesystem::create_directory(folder / "license/EULA.txt");
    } else if (c.content != nullptr) {
      writeTerms("EULA.txt", c.content);
    }
    QELGetHeadlessPresenter()->addAnswer(PresenterRequest::kDialog, "", DialogResult::kOkay);
    Held<EULAComponent> component(new EULAComponent);
    EXPECT_EQ(run(*component), c.expected);
    EXPECT_EQ(dialogsShown(), 0);
    EXPECT_EQ(section()->contains("accepted-en"), c.stored);
  }
}

TEST_F(EULATest, WithoutTheFormTheStartUpCannotGoOn) {
  writeTerms("EULA.txt", "Be nice.");
  // The terms are readable and not yet accepted, so a dialog is needed, but the theme has no form
  // of this name. The run has to fail rather than go on without consent.
  Held<EULAComponent> component(new EULAComponent("NoSuchForm"));
  EXPECT_FALSE(run(*component));
  EXPECT_EQ(dialogsShown(), 0);
  EXPECT_FALSE(section()->contains("accepted-en"));
}

// What a form hands its views: the style they are drawn in.
class StyleSource final : public RefCountedObject<IStyleProvider> {
 public:
  // The style is borrowed from the theme without a reference, so it is valid only while the theme
  // stays loaded. Null is allowed and stands for a form without a style.
  explicit StyleSource(IVisualStyle* shown) : style(shown) {}
  IVisualStyle* getVisualStyle() override { return style; }

 private:
  IVisualStyle* style;
};

// The bottom edge the terms take in the width when set in the font.
int32_t measuredBottom(const char* text, const Rect& bounds, const FontRecord& font) {
  // measureText changes the rectangle it is given, so it works on a copy and the caller's bounds
  // stay usable for the next case.
  Rect rect = bounds;
  EXPECT_TRUE(QELGetGraphicsHelper()->measureText(rect, text, font, 0x11, 1));
  return rect.bottom;
}

// The terms view is as high as the whole text in the form's width, set in
// the style's text font when the form hands out a style that has one, and
// 100 more; it shows "EULAText" read-only.
TEST_F(EULATest, TermsViewIsAsHighAsTheTextInTheStylesTextFont) {
  Held<EULAComponent> component(new EULAComponent);
  IParameter* terms = component->findParameterByTag(EULAComponent::kTextTag);
  const char* text = "Be nice to everyone, always. Keep the amplifier dry.\nThank you.";
  // The text is set directly, without running the agreement, because the view takes what it
  // measures from this parameter.
  terms->fromString(String(text), false);
  // The text has 130 - 10 = 120 units of width to wrap in. The bottom of 40 is only a starting
  // value that the view replaces.
  const Rect bounds{10, 20, 130, 40};
  FontRecord standard;
  QELGetGraphicsHelper()->getDefaultFont(standard);
  const FontRecord large{"Serif", 20, 0};
  // If both fonts gave the same height, the cases below couldn't tell which one was used, so the
  // difference is checked first.
  ASSERT_GT(measuredBottom(text, bounds, large), measuredBottom(text, bounds, standard));

  auto* withTextFont = new StyleSource(theme->getStyle("Large"));
  auto* withoutTextFont = new StyleSource(theme->getStyle("Plain"));
  auto* withoutStyle = new StyleSource(nullptr);
  struct Case {
    const char* name;
    IUnknown* data;
    // The reference points to one of the two local font records, which outlive the table.
    const FontRecord& font;
  };
  const Case cases[] = {
      {"no data: the default font", nullptr, standard},
      {"the style's text font", withTextFont, large},
      {"a style without a text font", withoutTextFont, standard},
      {"a provider without a style", withoutStyle, standard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IUnknown* made = component->createView(String("EULATextClient"), c.data, &bounds);
    ASSERT_NE(made, nullptr);
    ITextView* view = nullptr;
    // Each successful queryInterface adds a reference, so the view and the parameter view are
    // released separately from the object createView returned.
    ASSERT_EQ(made->queryInterface(ITextView::iid, reinterpret_cast<void**>(&view)), kResultOk);
    Rect shown;
    view->getBounds(shown);
    EXPECT_EQ(shown.left, 10);
    EXPECT_EQ(shown.top, 20);
    EXPECT_EQ(shown.right, 130);
    // The expected height is measured again in the case's font. Left, top and right pass through
    // unchanged; only the bottom follows the text, plus the fixed 100.
    EXPECT_EQ(shown.bottom, measuredBottom(text, bounds, c.font) + 100);
    EXPECT_EQ(view->getStyle(), 8);
    EXPECT_EQ(view->getOptions(), 1);
    IParameterView* bound = nullptr;
    ASSERT_EQ(made->queryInterface(IParameterView::iid, reinterpret_cast<void**>(&bound)), kResultOk);
    // Comparing the pointers shows that the view is bound to the component's own parameter, not to
    // a copy of it.
    EXPECT_EQ(bound->getParameter(), static_cast<IUnknown*>(terms));
    bound->release();
    view->release();
    made->release();
  }
  // The sources were created with one reference held by the test, and it is given up only after
  // the last view made from them is gone.
  withTextFont->release();
  withoutTextFont->release();
  withoutStyle->release();

  // "EULAText" names the parameter, not a view. The component answers null for it, so the two
  // names must not be mixed up.
  EXPECT_EQ(component->createView(String("EULAText"), nullptr, &bounds), nullptr);
}

TEST(EULATitle, KindsAndKey) {
  EXPECT_EQ(textOf(EULAComponent::makeTitle(String("Gearbay"), EULAComponent::kLicenseTitle)),
            "Gearbay End User License Agreement");
  EXPECT_EQ(textOf(EULAComponent::makeTitle(String("Gearbay"), EULAComponent::kTermsTitle)), "Gearbay Terms of Service");
  EXPECT_EQ(textOf(EULAComponent::makeTitle(String("Gearbay"), EULAComponent::kNameOnly)), "Gearbay");
  // The key is built from the current language. This test has no fixture and sets none, so it
  // relies on English being active, which EULATest restores after each of its tests.
  EXPECT_STREQ(EULAComponent::acceptanceKey().str(), "accepted-en");
  Held<EULAComponent> component(new EULAComponent);
  // Without an argument the constructor falls back to this form name, the one the fixture's theme
  // defines and its scripted answers use.
  EXPECT_STREQ(component->getFormName().str(), "EULADialog");
  EXPECT_EQ(textOf(component->getName()), "EULA");
}

}  // namespace
}  // namespace QEL
