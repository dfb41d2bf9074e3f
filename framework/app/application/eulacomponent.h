// EULAComponent: shows the terms of use ("EULA.txt" of the deployment's
// "license" folder, or its variant for the current language) once per
// language and remembers the acceptance in the user settings (section
// "EULA", "accepted-<language>" = 1). The application's start-up makes
// one, runs it and gives up when the user declines.
#pragma once

#include "app/components/component.h"

namespace QEL {

class Url;

class EULAComponent : public Component {
  QEL_DECLARE_CLASS(EULAComponent)
 public:
  static constexpr int kTextTag = 100;
  static constexpr const char* kDefaultForm = "EULADialog";
  static constexpr const char* kSettingsSection = "EULA";
  static constexpr const char* kTextViewName = "EULATextClient";

  // Title kinds of makeTitle.
  static constexpr int kLicenseTitle = 0;
  static constexpr int kTermsTitle = 1;
  static constexpr int kNameOnly = 2;

  // An empty (or null) form name means kDefaultForm.
  explicit EULAComponent(const char* formName = nullptr);
  EULAComponent(const EULAComponent& other);

  Object* clone() const override { return new EULAComponent(*this); }

  // True when the terms were accepted, now or earlier, or there are none to
  // accept; false when the user declines, the terms cannot be read or no
  // dialog can be shown. folder (null or empty: the deployment's "license"
  // folder) holds the terms.
  bool runAgreement(const Url* folder);

  // "accepted-" + the current language code.
  static MutableCString acceptanceKey();
  static String makeTitle(const String& applicationName, int kind);

  // The terms view of the form: a read-only text view showing "EULAText",
  // as wide as bounds (a Rect, may be null) and as high as the whole
  // text set in that width in the "textfont" of the style that data hands
  // out (an IStyleProvider; otherwise the default font), plus 100. Null for
  // other names and when the GUI library offers no text view.
  IUnknown* createView(const String& name, IUnknown* data, const void* bounds) override;

  const MutableCString& getFormName() const { return formName; }

 protected:
  ~EULAComponent() override = default;

 private:
  bool agree(const Url& terms, const String& applicationName);
  IUnknown* createFormView();

  MutableCString formName;
};

}  // namespace QEL
