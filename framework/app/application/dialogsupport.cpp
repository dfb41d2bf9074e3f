/*
 * Gives the application's dialogs a runner made by the plug-in manager, and prepares their texts.
 * Expansion asks the string table first and falls back to replacing $APPNAME by hand, so a message
 * can name the program even while no table with variables is in place.
 */
#include "app/application/dialogsupport.h"

#include "app/components/rootcomponent.h"
#include "foundation/text/localizedstring.h"
#include "foundation/text/variant.h"
#include "qel/locale.h"
#include "qel/plugins.h"

#include <string_view>

namespace QEL {

IDialogRunner* createDialogRunner() {
  IPlugInManager* manager = QELGetPlugInManager();
  void* runner = nullptr;
  if (manager == nullptr || manager->createInstance(kDialogRunnerClass, IDialogRunner::iid, &runner) != kResultOk) {
    return nullptr;
  }
  return static_cast<IDialogRunner*>(runner);
}

String formatText(const String& format, const String& argument) {
  Variant value;
  value.setString(argument);
  String out;
  out.appendVariant(format, value);
  return out;
}

String expandTextVariables(const String& text) {
  IStringTable* table = LocalizedString::getStringTable();
  ITextVariables* variables = nullptr;
  if (table != nullptr && table->queryInterface(ITextVariables::iid, reinterpret_cast<void**>(&variables)) == kResultOk) {
    IStringObject* expanded = nullptr;
    const tresult result = variables->expandVariables(&expanded, text.object());
    variables->release();
    if (result == kResultOk && expanded != nullptr) {
      return String::takeOver(expanded);
    }
  }
  // No table with variables yet: the one variable the application's own
  // texts use.
  const std::u16string_view source(text.characters(), size_t(text.length()));
  constexpr std::u16string_view kName = u"$APPNAME";
  if (source.find(kName) == std::u16string_view::npos) {
    return text;
  }
  const String name = RootComponent::instance().getTitleOrName();
  String out;
  size_t from = 0;
  // Copies the stretch before each hit, then the name, and goes on behind the hit. In "Restart
  // $APPNAME now?" the hit is at 8, the search resumes at 16 and the tail " now?" is added after
  // the loop. Only the source is searched, so a title that itself contains $APPNAME cannot make
  // this run on.
  for (size_t at = source.find(kName); at != std::u16string_view::npos; at = source.find(kName, from)) {
    out.append(source.data() + from, int(at - from));
    out.append(name);
    from = at + kName.size();
  }
  out.append(source.data() + from, int(source.size() - from));
  return out;
}

}  // namespace QEL
