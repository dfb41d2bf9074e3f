/*
 * Presents one server as a component whose parameters the network list shows. Name and version are
 * set from the description once, in the constructor, while the host text can be refreshed later:
 * updateHostName formats it with hostNameText and getHostNameText reads the stored text back.
 * Property queries ask the description each time, so they follow later changes to it. The
 * description must not be null; it is retained from construction to destruction, which lets the
 * methods use it without a test.
 */
#include "network/networkitem.h"

#include "app/parameters/imageprovider.h"
#include "app/parameters/paramcontainer.h"
#include "app/parameters/parameterinterface.h"
#include "foundation/text/variant.h"
#include "network/networkpresentationmanager.h"

namespace Gearbay {

QEL_DEFINE_ABSTRACT_CLASS(NetworkItem, QEL::Component, nullptr);

NetworkItem::NetworkItem(ServerDescription* server) : Component(server->getUid()), serverDescription(server) {
  serverDescription->retain();
  QEL::ParamContainer& list = getParameters();
  list.addImage("icon", kIconTag);
  QEL::Variant text;
  if (QEL::IParameter* name = list.addString("name", kNameTag)) {
    name->setValue(text.setString(serverDescription->getName()), false);
  }
  if (QEL::IParameter* version = list.addString("version", kVersionTag)) {
    version->setValue(text.setString(serverDescription->getVersion()), false);
  }
  list.addString("hostname", kHostNameTag);
  updateHostName();
}

NetworkItem::~NetworkItem() { serverDescription->release(); }

QEL::tresult NetworkItem::queryInterface(const QEL::UID& interfaceId, void** obj) {
  // The manager answers for the server list, so code that holds only an item can reach the list
  // behind it. Before setManager, and again after removeItem has cleared the manager, the answer
  // is kNoInterface.
  if (interfaceId == IServerList::iid) {
    if (obj == nullptr) {
      return QEL::kNoInterface;
    }
    if (itemManager == nullptr) {
      *obj = nullptr;
      return QEL::kNoInterface;
    }
    return itemManager->queryInterface(interfaceId, obj);
  }
  return Component::queryInterface(interfaceId, obj);
}

bool NetworkItem::getProperty(QEL::Variant& value, const QEL::MutableCString& name) const {
  const int32_t flags = serverDescription->getFlags();
  if (name == "name") {
    value.setString(serverDescription->getName());
  } else if (name == "interfaceType") {
    value.setInt(serverDescription->getInterfaceType());
  } else if (name == "isRemote") {
    value.setBool(serverDescription->isRemote());
  } else if (name == "hasMidiExtensions") {
    value.setBool((flags & ServerDescription::kMidiExtensions) != 0);
  } else if (name == "isDemo") {
    value.setBool((flags & ServerDescription::kDemoDevice) != 0);
  } else {
    return Component::getProperty(value, name);
  }
  return true;
}

void NetworkItem::setIcon(QEL::IImage* image) {
  QEL::IParameter* icon = getParameters().findParameterByTag(kIconTag);
  QEL::IImageProvider* provider = nullptr;
  // A parameter that does not offer IImageProvider is left as it is. The query hands over a
  // reference, which is released once the image is set.
  if (icon != nullptr &&
      icon->queryInterface(QEL::IImageProvider::iid, reinterpret_cast<void**>(&provider)) == QEL::kResultOk) {
    provider->setImage(image, true);
    provider->release();
  }
}

QEL::String NetworkItem::hostNameText(const ServerDescription& server) {
  const QEL::String& hostName = server.getHostName();
  const QEL::String& hostAddress = server.getHostAddress();
  // This test comes before the empty-name fallback, so a server of this process shows its bare
  // name even when that is empty. Elsewhere the name "Studio" with the address "host7" becomes
  // "Studio (host7)".
  if (server.getServerContext() == Deziv::ServerInfoRecord::kThisProcess) {
    return hostName;
  }
  if (hostName.isEmpty()) {
    return hostAddress;
  }
  if (hostName == hostAddress) {
    return hostName;
  }
  QEL::String text(hostName);
  text.append(QEL::String(" (")).append(hostAddress).append(QEL::String(")"));
  return text;
}

void NetworkItem::updateHostName() {
  if (QEL::IParameter* hostName = getParameters().findParameterByTag(kHostNameTag)) {
    QEL::Variant text;
    hostName->setValue(text.setString(hostNameText(*serverDescription)), true);
  }
}

QEL::String NetworkItem::getHostNameText() const {
  QEL::String text;
  if (QEL::IParameter* hostName = getParameters().findParameterByTag(kHostNameTag)) {
    hostName->getValue().toString(text);
  }
  return text;
}

}  // namespace Gearbay
