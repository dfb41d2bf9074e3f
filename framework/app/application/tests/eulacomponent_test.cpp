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
#include "qel/presenter.h"
#include "qel/system.h"
#include "qel/theme.h"
#include "testsupport/held.h"
#include "testsupport/temporaryfolder.h"

namespace QEL {
namespace {

using ComponentTesting::textOf;
using TestSupport::Held;
using TestSupport::TemporaryFolder;

constexpr const char* kTheme = R"(<Theme name="eula">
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
    std::ofstream(folder / "eula.theme/theme.xml") << kTheme;
    std::filesystem::create_directory(folder / "license");
    ASSERT_EQ(QELGetThemeManager()->loadTheme(&theme, folderUrl(folder / "eula.theme"), "test", nullptr,
                                              QELGetMainModuleRef()),
              kResultOk);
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
  static int dialogsShown() {
    int count = 0;
    PresenterRecord record;
    for (int i = 0; QELGetHeadlessPresenter()->getRecord(record, i); ++i) {
      count += record.kind == PresenterRequest::kDialog ? 1 : 0;
    }
    return count;
  }
  static void answerDialog(int result) { QELGetHeadlessPresenter()->addAnswer(PresenterRequest::kDialog, "EULADialog", result); }
  void writeTerms(const char* name, const char* text) { std::ofstream(folder / (std::string("license/") + name)) << text; }

  bool run(EULAComponent& component) {
    const Url license = folderUrl(folder / "license");
    return component.runAgreement(&license);
  }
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
  EXPECT_EQ(shownText(*component), "Be nice.\n");
  EXPECT_EQ(section()->getInt("accepted-en"), 1);
  PresenterRecord record;
  ASSERT_TRUE(QELGetHeadlessPresenter()->getRecord(record, 0));
  EXPECT_EQ(std::string(record.title), textOf(RootComponent::instance().getTitleOrName()) + " End User License Agreement");

  EXPECT_TRUE(run(*component));
  EXPECT_EQ(dialogsShown(), 1);  // accepted earlier: no second dialog

  QELGetLocaleManager()->setLanguage("de");
  answerDialog(DialogResult::kOkay);
  EXPECT_TRUE(run(*component));
  EXPECT_EQ(dialogsShown(), 2);
  EXPECT_EQ(section()->getInt("accepted-de"), 1);
}

TEST_F(EULATest, TheLanguagesOwnTermsAreShown) {
  writeTerms("EULA.txt", "Be nice.");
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
  const Case cases[] = {
      {"empty file: nothing to accept", "", true, true},
      {"no file: no terms", nullptr, true, false},
      {"unreadable: an error, never an agreement", "<folder>", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder / "license/EULA.txt");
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
  Held<EULAComponent> component(new EULAComponent("NoSuchForm"));
  EXPECT_FALSE(run(*component));
  EXPECT_EQ(dialogsShown(), 0);
  EXPECT_FALSE(section()->contains("accepted-en"));
}

TEST(EULATitle, KindsAndKey) {
  EXPECT_EQ(textOf(EULAComponent::makeTitle(String("Gearbay"), EULAComponent::kLicenseTitle)),
            "Gearbay End User License Agreement");
  EXPECT_EQ(textOf(EULAComponent::makeTitle(String("Gearbay"), EULAComponent::kTermsTitle)), "Gearbay Terms of Service");
  EXPECT_EQ(textOf(EULAComponent::makeTitle(String("Gearbay"), EULAComponent::kNameOnly)), "Gearbay");
  EXPECT_STREQ(EULAComponent::acceptanceKey().str(), "accepted-en");
  Held<EULAComponent> component(new EULAComponent);
  EXPECT_STREQ(component->getFormName().str(), "EULADialog");
  EXPECT_EQ(textOf(component->getName()), "EULA");
}

}  // namespace
}  // namespace QEL
