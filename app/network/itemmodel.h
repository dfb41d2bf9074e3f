// The interfaces through which a list view of the GUI shows a list of items:
// the model that the list asks for its rows, the view that the model fills on
// a rebuild, and the filter that picks the rows shown.
#pragma once

#include <cstdint>

#include "qel/base.h"

namespace Gearbay {

// Where the list view points: a row, or no row at all (index -1).
struct ItemIndexRecord {
  int32_t size = 16;
  int32_t hasIndex = 0;
  int32_t index = -1;
  int32_t reserved = 0;

  int32_t resolved() const { return hasIndex != 0 ? index : -1; }
};
static_assert(sizeof(ItemIndexRecord) == 16);

// A click or key on a row, as the list view reports it.
struct ItemEventRecord {
  int32_t size = 8;
  int32_t event = 0;
};
static_assert(sizeof(ItemEventRecord) == 8);

// The list view, as the model sees it while it rebuilds the rows.
class IItemView : public QEL::IUnknown {
 public:
  static constexpr QEL::UID iid = QEL::makeUID(0x6D1B7C3A, 0x4E52, 0x4F0B, 0x9C61, 0x2B8E4F1A7D90);

  virtual void reserved3() = 0;
  virtual void reserved4() = 0;
  virtual void reserved5() = 0;
  virtual void reserved6() = 0;
  virtual void reserved7() = 0;
  // 8: appends a row showing the object (a script object); state 1 is a plain row.
  virtual void addRow(QEL::IUnknown* object, int32_t state) = 0;

 protected:
  ~IItemView() = default;
};

// Picks the objects that a list shows; it signals "changed" when its choice changes.
class IItemFilter : public QEL::IUnknown {
 public:
  static constexpr QEL::UID iid = QEL::makeUID(0x1F4C2E7D, 0x8B35, 0x4A96, 0xA0D2, 0x5C7E9B3F1A64);

  virtual bool accepts(QEL::IUnknown* object) = 0;  // 3

 protected:
  ~IItemFilter() = default;
};

// The rows of a list view. The slots that this program's lists do not fill
// answer false or 0.
class IItemModel : public QEL::IUnknown {
 public:
  static constexpr QEL::UID iid = QEL::makeUID(0x5A8661F7, 0xCC02, 0x4432, 0xBBCD, 0x98F9929D9CFA);

  virtual void attachView(IItemView* view) = 0;     // 3
  virtual void detachView(IItemView* view) = 0;     // 4
  virtual int32_t reserved5() = 0;
  virtual int32_t reserved6() = 0;
  virtual int32_t reserved7() = 0;
  virtual int32_t reserved8() = 0;
  virtual bool isFlat() = 0;                        // 9
  virtual bool rebuild(IItemView* view) = 0;        // 10
  virtual int32_t reserved11() = 0;
  virtual int32_t reserved12() = 0;
  virtual int32_t reserved13() = 0;
  // 14: the row's image provider (no reference added), or null.
  virtual QEL::IUnknown* getRowImage(const ItemIndexRecord& index) = 0;
  virtual int32_t reserved15() = 0;
  virtual int32_t reserved16() = 0;
  virtual bool canSelectRows() = 0;                 // 17
  virtual int32_t reserved18() = 0;
  virtual int32_t reserved19() = 0;
  virtual bool openRow(const ItemIndexRecord& index) = 0;  // 20
  virtual int32_t reserved21() = 0;
  virtual int32_t reserved22() = 0;
  virtual bool canPerformRowRequest(const ItemIndexRecord& index, QEL::IUnknown* argument) = 0;  // 23
  virtual bool performRowRequest(const ItemIndexRecord& index, QEL::IUnknown* argument) = 0;     // 24
  virtual bool activateRow(const ItemIndexRecord& index, const ItemEventRecord& event) = 0;      // 25
  virtual int32_t reserved26() = 0;
  virtual int32_t reserved27() = 0;
  // 28: a value the view may read for any row; never written, all zero.
  virtual const ItemIndexRecord& getNeutralValue() = 0;
  virtual int32_t reserved29() = 0;
  virtual int32_t reserved30() = 0;
  virtual int32_t reserved31() = 0;
  virtual int32_t reserved32() = 0;
  // 33: the row's script object with one reference, or null.
  virtual QEL::IUnknown* getRowObject(const ItemIndexRecord& index) = 0;

 protected:
  ~IItemModel() = default;
};

}  // namespace Gearbay
