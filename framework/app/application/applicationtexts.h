// The application's user-visible texts (scope "Application").
#pragma once

#include "foundation/text/localizedstring.h"

namespace QEL::ApplicationTexts {

// The extern gives these const objects external linkage; the source file must include this header,
// or its definitions would stay private to it.
extern const LocalizedString welcome;
extern const LocalizedString themeFailed;
extern const LocalizedString scanningPlugIns;
extern const LocalizedString alreadyRunning;
extern const LocalizedString restartQuestion;
extern const LocalizedString settingsNotSaved;
extern const LocalizedString cannotOpen;

}  // namespace QEL::ApplicationTexts
