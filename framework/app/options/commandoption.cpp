/*
 * Supplies the keyboard pages with their two parameters and the queries on them. The constructor
 * adds the language and scheme parameters and fills the scheme menu from the application
 * resources. Later queries look a parameter up by its tag each time, so the class keeps no
 * pointers to them. Resource locations depend on one folder shared by the whole process, which
 * must be set before a page is constructed to affect the schemes it offers. Locale and menu
 * messages come in through notify, which passes the rest on to UserOption.
 */
#include "app/options/commandoption.h"

#include <memory>

#include "app/components/rootcomponent.h"
#include "app/identifiers/applicationidentifiers.h"
#include "app/parameters/listparameter.h"
#include "app/parameters/paramcontainer.h"
#include "app/parameters/parameterinterface.h"
#include "foundation/containers/stringdictionary.h"
#include "foundation/messaging/message.h"
#include "foundation/settings/xmlarchive.h"
#include "foundation/urls/url.h"
#include "foundation/urls/urlwithtitle.h"
#include "qel/filesystem.h"
#include "qel/locale.h"
#include "qel/menus.h"

namespace QEL {

namespace {

// Null selects the "resource" protocol. It holds a copy of the folder given, so the caller's Url
// may go away afterwards.
std::unique_ptr<Url> resourceFolder;

bool exists(const Url& url) {
  IFileSystem* files = QELGetFileSystem();
  return files != nullptr && files->fileExists(url);
}

}  // namespace

QEL_DEFINE_CLASS(CommandOption, UserOption, nullptr);

Url CommandOption::resourceLocation(const String& path) {
  if (resourceFolder != nullptr) {
    // Descends a copy, because descend changes the Url and the stored folder has to serve the next
    // call too.
    Url url(*resourceFolder);
    url.descend(path, IUrlBase::kFile);
    return url;
  }
  Url url;
  url.setProtocol(String("resource"));
  url.setPath(path, IUrlBase::kFile);
  return url;
}

void CommandOption::setResourceFolder(const Url* folder) {
  resourceFolder = folder != nullptr ? std::make_unique<Url>(*folder) : nullptr;
}

// Each parameter is added before the method that fills it: readLanguage and fillSchemes find
// theirs by tag and quietly do nothing when it is not there yet.
CommandOption::CommandOption(const String& name) : UserOption(name), localeSink(AppIds::QELLocales, asObserver()) {
  localeSink.enable(true);
  getParameters().addString(AppIds::language, kLanguageTag);
  readLanguage();
  getParameters().addMenu(AppIds::scheme, kSchemeTag);
  fillSchemes();
}

// The sink reports to the observer it was built with, so the copy builds its own on itself.
// Schemes and language are not read again here.
CommandOption::CommandOption(const CommandOption& other)
    : UserOption(other), localeSink(AppIds::QELLocales, asObserver()) {
  localeSink.enable(true);
}

IParameter* CommandOption::getSchemeParameter() const { return findParameterByTag(kSchemeTag); }

// The pointer returned is borrowed: the reference gained by the query is given back at once, so
// callers must not release it.
IListParameter* CommandOption::getSchemeList() const {
  IListParameter* list = nullptr;
  if (IParameter* scheme = getSchemeParameter()) {
    if (queryInterfaceOf(scheme, &list) == kResultOk) {
      list->release();  // the container keeps the parameter
    }
  }
  return list;
}

UrlWithTitle* CommandOption::getSchemeAt(int index) const {
  IListParameter* list = getSchemeList();
  if (list == nullptr) {
    return nullptr;
  }
  const Variant item = list->getValueAt(index);
  if (item.valueType() != VariantRecord::kObject) {
    return nullptr;
  }
  // The list keeps the item alive.
  return castObject<UrlWithTitle>(item.object);
}

int CommandOption::getSelectedScheme() const {
  IParameter* scheme = getSchemeParameter();
  return scheme != nullptr ? static_cast<int>(scheme->getValue().intValue) : 0;
}

void CommandOption::readLanguage() {
  IParameter* language = findParameterByTag(kLanguageTag);
  const char* code = QELGetLocaleManager()->getLanguage();
  if (language != nullptr) {
    language->fromString(String(code != nullptr ? code : "", kEncodingAscii), false);
  }
}

void CommandOption::fillSchemes() {
  IListParameter* list = getSchemeList();
  if (list == nullptr) {
    return;
  }
  // The item is created with one reference, which is dropped once the list holds the item; from
  // then on the list alone keeps it alive.
  auto add = [list](const Url& location, const String& itemTitle) {
    auto* item = new UrlWithTitle(location, itemTitle);
    Variant value;
    value.setObject(item->asUnknown());
    list->appendValue(value, -1);
    item->release();
  };
  // Added first so that the built-in commands have index 0, the index CommandSchemeOption takes as
  // applied at the start.
  add(resourceLocation(String("commands.xml")), RootComponent::instance().getTitleOrName());

  IFileSystem* files = QELGetFileSystem();
  const Url document = resourceLocation(String("commandschemes.xml"));
  IByteStream* stream = files != nullptr ? files->openStream(document, FileOpenMode::kRead, 0) : nullptr;
  // Having no scheme list is a normal case; the menu then keeps just the built-in entry.
  if (stream == nullptr) {
    return;
  }
  auto* schemes = new StringDictionary;
  XmlArchive archive(stream, 0);
  if (archive.loadObject(StringDictionary::metaClass.getPersistentName(), *schemes)) {
    for (int i = 0; i < schemes->count(); ++i) {
      const Url location = resourceLocation(String(schemes->valueAt(i)));
      // A scheme whose file is missing is not offered.
      if (exists(location)) {
        // The key is the title and the value a path among the resources, such as "Classic" and
        // "schemes/classic.xml". A skipped entry leaves no gap, so later schemes move up one
        // index.
        add(location, String(schemes->keyAt(i)));
      }
    }
  }
  schemes->release();
  stream->release();
}

void CommandOption::notify(ISubject* subject, IMessage* message) {
  if (message == nullptr) {
    return;
  }
  if (isMessageID(*message, AppIds::InputLanguageChanged)) {
    readLanguage();
    return;
  }
  if (isMessageID(*message, AppIds::extendMenu) && subject != nullptr &&
      isSameObject(subject, getSchemeParameter())) {
    IMenu* menu = nullptr;
    const VariantRecord& argument = message->getArg(0);
    if (argument.valueType() == VariantRecord::kObject && argument.object != nullptr) {
      queryInterfaceOf(argument.object, &menu);
    }
    // The menu is null when the argument holds none, so an override has to expect null. The
    // reference from the query lasts just for this call.
    extendMenu(menu);
    if (menu != nullptr) {
      menu->release();
    }
    return;
  }
  UserOption::notify(subject, message);
}

}  // namespace QEL
