#include "app/application/eulacomponent.h"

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
#include "qel/locale.h"
#include "qel/plugins.h"
#include "qel/systemservice.h"
#include "qel/theme.h"

namespace QEL {

namespace {

const LocalizedString kTermsOfService("EULA", "%(1) Terms of Service");
const LocalizedString kLicenseAgreement("EULA", "%(1) End User License Agreement");

constexpr const char* kTextParameter = "EULAText";
constexpr const char* kTermsFile = "EULA.txt";

// The text view of the GUI library and the interfaces it is asked for.
constexpr UID kTextViewClass = makeUID(0xC4D27FC9, 0xFA79, 0x422F, 0x8F1A, 0x97E5C8C08A66);
constexpr UID kTextViewInterface = makeUID(0xF5B09F71, 0x6F3F, 0x4F03, 0xA54A, 0xB249B82962D6);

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
    return files->fileExists(file) ? Terms::kUnreadable : Terms::kNone;
  }
  text = TextFile::readString(*stream, String("\n"));
  stream->release();
  return Terms::kText;
}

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

}  // namespace

QEL_DEFINE_CLASS(EULAComponent, Component, nullptr);

EULAComponent::EULAComponent(const char* form)
    : Component(String("EULA")), formName(form != nullptr && form[0] != '\0' ? form : kDefaultForm) {
  // The borrowed text may be the caller's; keep a copy of our own.
  formName.makeWritable();
  getParameters().addString(kTextParameter, kTextTag);
}

EULAComponent::EULAComponent(const EULAComponent& other) : Component(other), formName(other.formName) {}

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
  if (isAccepted()) {
    return true;
  }
  String text;
  switch (readTerms(file, text)) {
    case Terms::kNone:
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

IUnknown* EULAComponent::createView(const String& name, IUnknown* /*data*/, const void* /*bounds*/) {
  if (MutableCString::fromString(name) != kTextViewName) {
    return nullptr;
  }
  IPlugInManager* manager = QELGetPlugInManager();
  void* view = nullptr;
  if (manager == nullptr || manager->createInstance(kTextViewClass, kTextViewInterface, &view) != kResultOk) {
    return nullptr;
  }
  return static_cast<IUnknown*>(view);
}

}  // namespace QEL
