// NetworkItemCollection: the network list, "NetworkList" to skins and
// scripts. Its children are the items in display order; the list view sees
// the items that the optional filter accepts, through the item model.
#pragma once

#include <cstdint>
#include <vector>

#include "app/components/component.h"
#include "network/itemmodel.h"

namespace Gearbay {

class NetworkItem;

class NetworkItemCollection : public QEL::Component, public IItemModel {
  QEL_DECLARE_CLASS(NetworkItemCollection)
 public:
  static NetworkItemCollection* createInstance() { return new NetworkItemCollection; }

  explicit NetworkItemCollection(const QEL::String& name = QEL::String());
  // Shares the filter and the visible list.
  NetworkItemCollection(const NetworkItemCollection& other);

  QEL::tresult queryInterface(const QEL::UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }
  QEL::Object* clone() const override { return new NetworkItemCollection(*this); }

  // The first item whose server has the identifier, or null.
  NetworkItem* findById(int32_t serverId) const;
  NetworkItem* getItem(int index) const;
  int countItems() const { return countChildren(); }
  bool containsItem(const NetworkItem* item) const;
  // Takes the item out (the caller gets the list's reference) and signals "changed".
  void remove(NetworkItem* item);
  // Releases every item.
  void removeAll();

  // Null lets every item through. The filter is retained and observed.
  void setFilter(QEL::IUnknown* filter);
  QEL::IUnknown* getFilter() const { return itemFilter; }
  int countVisibleItems() const { return static_cast<int>(visibleItems.size()); }
  NetworkItem* getVisibleItem(int index) const;

  // The filter's "changed" passes on to the collection's observers.
  void notify(QEL::ISubject* subject, QEL::IMessage* message) override;

  // IViewFactory: the theme makes the form of the name for the data object.
  QEL::IUnknown* createView(const QEL::String& name, QEL::IUnknown* data, const void* bounds) override;

  // IItemModel
  void attachView(IItemView*) override {}
  void detachView(IItemView*) override {}
  int32_t reserved5() override { return 0; }
  int32_t reserved6() override { return 0; }
  int32_t reserved7() override { return 0; }
  int32_t reserved8() override { return 0; }
  bool isFlat() override { return true; }
  bool rebuild(IItemView* view) override;
  int32_t reserved11() override { return 0; }
  int32_t reserved12() override { return 0; }
  int32_t reserved13() override { return 0; }
  QEL::IUnknown* getRowImage(const ItemIndexRecord& index) override;
  int32_t reserved15() override { return 0; }
  int32_t reserved16() override { return 0; }
  bool canSelectRows() override { return true; }
  int32_t reserved18() override { return 0; }
  int32_t reserved19() override { return 0; }
  bool openRow(const ItemIndexRecord& index) override;
  int32_t reserved21() override { return 0; }
  int32_t reserved22() override { return 0; }
  bool canPerformRowRequest(const ItemIndexRecord& index, QEL::IUnknown* argument) override;
  bool performRowRequest(const ItemIndexRecord& index, QEL::IUnknown* argument) override;
  bool activateRow(const ItemIndexRecord& index, const ItemEventRecord& event) override;
  int32_t reserved26() override { return 0; }
  int32_t reserved27() override { return 0; }
  const ItemIndexRecord& getNeutralValue() override;
  int32_t reserved29() override { return 0; }
  int32_t reserved30() override { return 0; }
  int32_t reserved31() override { return 0; }
  int32_t reserved32() override { return 0; }
  QEL::IUnknown* getRowObject(const ItemIndexRecord& index) override;

  IItemModel* asItemModel() { return this; }

 protected:
  ~NetworkItemCollection() override;

 private:
  // The visible item at the record's row; null when there is none.
  NetworkItem* itemAt(const ItemIndexRecord& index) const;
  void observeFilter(bool on);

  QEL::IUnknown* itemFilter = nullptr;
  std::vector<NetworkItem*> visibleItems;  // not owning
};

}  // namespace Gearbay
