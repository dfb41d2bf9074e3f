/*
 * Decides whether the user has agreed to the terms, asking in a modal dialog only when no
 * agreement is stored for the current language. runAgreement locates the file and agree does the
 * rest: it checks the settings, reads the text, puts it into the text parameter, builds the form
 * and runs it. The component passes itself to the theme as the form's controller, and its
 * createView supplies the text view, reading the same parameter. The text must therefore be set
 * before the form is created.
 */
#include "app/application/eulacomponent.h"

#include <cstdint>

#include "app/application/dialogsupport.h"
#include "app/components/rootcomponent.h"
#include "app/parameters/paramcontainer.h"
#include "app/parameters/parameterinterface.h"
#include "foundation/files/textfile.h"
#include "foundation/settings/settings.h"
#include "foundation/storage/attributes.h"
#include "foundation/text/localizedstring.h"
#include "foundation/urls/url.h"
#include "qel/filesystem.h"
#include "qel/graphics.h"
#include "qel/locale.h"
#include "qel/plugins.h"
#include "qel/systemservice.h"
#include "qel/textview.h"
#include "qel/theme.h"

namespace QEL {

namespace {

const LocalizedString kTermsOfService("EULA", "%(1) Terms of Service");
const LocalizedString kLicenseAgreement("EULA", "%(1) End User License Agreement");

constexpr const char* kTextParameter = "EULAText";
constexpr const char* kTermsFile = "EULA.txt";

constexpr const char* kTextFont = "textfont";
// Room below the terms, so that their end does not sit on the dialog's buttons.
constexpr int32_t kTextViewSpace = 100;

// Fails when the system service is missing or does not know the deployment folder; runAgreement
// then reports no agreement.
bool defaultTermsFolder(Url& folder) {
  ISystemService* system = QELGetSystem();
  if (system == nullptr || !system->getLocation(folder, SystemFolder::kDeployment)) {
    return false;
  }
  folder.descend(String("license"), IUrlBase::kFolder);
  return true;
}

enum class Terms { kNone, kText, kUnreadable };

// Reads the whole terms file. A file that does not exist means there are
// no terms; one that exists but cannot be opened is an error, never an
// agreement.
Terms readTerms(const Url& file, String& text) {
  IFileSystem* files = QELGetFileSystem();
  if (files == nullptr) {
    return Terms::kUnreadable;
  }
  IByteStream* stream = files->openStream(file, FileOpenMode::kRead, 0);
  if (stream == nullptr) {
    // The open has failed already; the existence check only tells a missing file from one that is
    // there but cannot be read.
    return files->fileExists(file) ? Terms::kUnreadable : Terms::kNone;
  }
  text = TextFile::readString(*stream, String("\n"));
  stream->release();
  return Terms::kText;
}

// Writes the integer 1 that isAccepted compares with. Without a settings section nothing is
// remembered, and the user is asked again next time.
void storeAcceptance() {
  Attributes* section = Settings::instance()->getAttributes(String(EULAComponent::kSettingsSection));
  if (section != nullptr) {
    Variant accepted;
    accepted.setInt(1);
    section->setAttribute(EULAComponent::acceptanceKey(), accepted, 0);
  }
}

bool isAccepted() {
  Attributes* section = Settings::instance()->getAttributes(String(EULAComponent::kSettingsSection));
  return section != nullptr && section->getInt(EULAComponent::acceptanceKey()) == 1;
}

// The default font, or the "textfont" of the style that the form's data
// hands out.
FontRecord textFontOf(IUnknown* data) {
  FontRecord font;
  // The default comes first so that the font is already filled in when there is no provider, no
  // style or no matching entry.
  if (IGraphicsHelper* graphics = QELGetGraphicsHelper()) {
    graphics->getDefaultFont(font);
  }
  IStyleProvider* provider = nullptr;
  if (data != nullptr && data->queryInterface(IStyleProvider::iid, reinterpret_cast<void**>(&provider)) == kResultOk &&
      provider != nullptr) {
    if (IVisualStyle* style = provider->getVisualStyle()) {
      style->getFont(font, kTextFont);  // leaves the default when the style names none
    }
    provider->release();
  }
  return font;
}

}  // namespace

QEL_DEFINE_CLASS(EULAComponent, Component, nullptr);

EULAComponent::EULAComponent(const char* form)
    : Component(String("EULA")), formName(form != nullptr && form[0] != '\0' ? form : kDefaultForm) {
  // The borrowed text may be the caller's; keep a copy of our own.
  formName.makeWritable();
  getParameters().addString(kTextParameter, kTextTag);
}

EULAComponent::EULAComponent(const EULAComponent& other) : Component(other), formName(other.formName) {}

// Built anew on each call from the current language: "de" gives "accepted-de". Switching the
// language therefore leads to another key and to a new question.
MutableCString EULAComponent::acceptanceKey() {
  MutableCString key;
  const char* language = QELGetLocaleManager()->getLanguage();
  key.append("accepted-").append(language != nullptr ? language : "");
  return key;
}

String EULAComponent::makeTitle(const String& applicationName, int kind) {
  switch (kind) {
    case kLicenseTitle:
      return formatText(kLicenseAgreement.getText(), applicationName);
    case kTermsTitle:
      return formatText(kTermsOfService.getText(), applicationName);
    default:
      return applicationName;
  }
}

// Works on a copy of the caller's folder, because the descend below changes the location in place.
bool EULAComponent::runAgreement(const Url* folder) {
  Url terms;
  if (folder != nullptr && !folder->isEmpty()) {
    terms = *folder;
  } else if (!defaultTermsFolder(terms)) {
    return false;
  }
  terms.descend(String(kTermsFile), IUrlBase::kFile);
  Url::findLocalizedFile(terms, String(kSettingsSection));
  return agree(terms, RootComponent::instance().getTitleOrName());
}

bool EULAComponent::agree(const Url& file, const String& applicationName) {
  // Checked before the file is touched, so a stored agreement holds even when the terms can no
  // longer be read.
  if (isAccepted()) {
    return true;
  }
  String text;
  switch (readTerms(file, text)) {
    case Terms::kNone:
      // Nothing is stored here, unlike for an empty file: terms that turn up later will still be
      // shown.
      return true;
    case Terms::kUnreadable:
      return false;
    case Terms::kText:
      break;
  }
  if (text.isEmpty()) {
    // Nothing to agree to: remembered like an agreement.
    storeAcceptance();
    return true;
  }
  // Must happen before createFormView, since createView measures and shows whatever the parameter
  // holds at that moment.
  if (IParameter* parameter = findParameterByTag(kTextTag)) {
    parameter->fromString(text, false);
  }

  auto* view = static_cast<IView*>(createFormView());
  if (view == nullptr) {
    return false;
  }
  Variant title;
  title.setString(makeTitle(applicationName, kLicenseTitle));
  view->setAttribute(IView::kTitle, title);

  // Starts as cancelled, so a runner that cannot be made counts as declining and nothing is
  // stored.
  int result = DialogResult::kCancel;
  if (IDialogRunner* runner = createDialogRunner()) {
    result = runner->runDialog(view, kApplicationDialogStyle, 0, 0);
    runner->release();
  }
  view->release();
  if (result != DialogResult::kOkay) {
    return false;
  }
  storeAcceptance();
  return true;
}

// Tries the component's own theme first and then the current one. The comparison with own avoids
// asking the same theme twice for a form it has just failed to make.
IUnknown* EULAComponent::createFormView() {
  IUnknown* controller = static_cast<IScriptObject*>(this);
  ITheme* own = getTheme();
  if (own != nullptr) {
    if (IView* view = own->createView(formName.str(), controller, nullptr)) {
      return view;
    }
  }
  IThemeManager* manager = QELGetThemeManager();
  ITheme* current = manager != nullptr ? manager->getCurrentTheme() : nullptr;
  if (current != nullptr && current != own) {
    return current->createView(formName.str(), controller, nullptr);
  }
  return nullptr;
}

IUnknown* EULAComponent::createView(const String& name, IUnknown* data, const void* bounds) {
  if (MutableCString::fromString(name) != kTextViewName) {
    return nullptr;
  }
  IParameter* parameter = findParameterByTag(kTextTag);
  String text;
  if (parameter != nullptr) {
    parameter->toString(text);
  }

  // As high as the whole text in the given width, so that it scrolls as one.
  Rect rect;
  if (bounds != nullptr) {
    rect = *static_cast<const Rect*>(bounds);
  }
  // Measuring starts from the rectangle passed in bounds, wraps at words and keeps the text's line
  // breaks. It uses the font of the form's style, so that the height fits what is drawn.
  if (IGraphicsHelper* graphics = QELGetGraphicsHelper()) {
    graphics->measureText(rect, MutableCString::fromString(text, kEncodingUtf8).str(), textFontOf(data),
                          IGraphicsHelper::kWrapWords | IGraphicsHelper::kKeepLineBreaks, 1);
  }
  // Adds the space without overflowing: a bottom of 900 becomes 1000, while one above 2147483547
  // is set to INT32_MAX.
  rect.bottom = rect.bottom <= INT32_MAX - kTextViewSpace ? rect.bottom + kTextViewSpace : INT32_MAX;

  IPlugInManager* manager = QELGetPlugInManager();
  void* made = nullptr;
  if (manager == nullptr || manager->createInstance(kTextViewClass, ITextView::iid, &made) != kResultOk ||
      made == nullptr) {
    return nullptr;
  }
  auto* view = static_cast<ITextView*>(made);
  view->initialize(rect, ITextView::kMultiLine, ITextView::kReadOnly);
  IParameterView* parameterView = nullptr;
  // Connects the view to the terms parameter. The queried interface is released at once, as it is
  // the view itself that is returned.
  if (view->queryInterface(IParameterView::iid, reinterpret_cast<void**>(&parameterView)) == kResultOk &&
      parameterView != nullptr) {
    parameterView->setParameter(parameter);
    parameterView->release();
  }
  return view;
}

}  // namespace QEL
