/*
 * Turns a command collection into HTML elements. The title heading comes first, then each category
 * adds its own heading and a two-column table with command names on the left and keys on the
 * right. Keys are rendered to markup beforehand so that several fit in one cell. Elements are
 * given strings by pointer, so the functions here keep each string in a local variable until the
 * call that uses the element has returned.
 */
#include "app/options/shortcutlist.h"

#include "qel/commands.h"
#include "qel/text.h"
#include "qel/textstream.h"

namespace QEL {

namespace {

// A plain value of 1 marks ordinary text, as for names and single keys; 0 marks text that is
// already markup, as for the joined keys.
HtmlElement textElement(const IStringObject* text, int32_t plain) {
  HtmlElement element;
  element.kind = HtmlElementKind::kText;
  element.text = text;
  element.plainText = plain;
  return element;
}

HtmlElement headingElement(const IStringObject* text, int32_t level) {
  HtmlElement element;
  element.kind = HtmlElementKind::kHeading;
  element.text = text;
  element.plainText = 1;
  element.level = level;
  return element;
}

// The command's keys as markup, one line each.
String keysMarkup(IHtmlContent& html, ICommandItem& command) {
  String joined;
  ICommandKeyList* keys = command.getKeys();
  if (keys == nullptr) {
    return joined;
  }
  HtmlElement lineBreak;
  lineBreak.kind = HtmlElementKind::kLineBreak;
  for (int i = 0; i < keys->countKeys(); ++i) {
    KeyEvent key;
    if (!keys->getKey(key, i)) {
      continue;
    }
    // keyEventToText writes into the string it is handed, so each key gets a fresh one, which
    // takeOver then owns.
    IStringObject* written = QELGetEmptyString()->clone();
    if (written == nullptr) {
      continue;
    }
    QELGetGUIHelper()->keyEventToText(key, written, 1);
    const String keyText = String::takeOver(written);
    if (i > 0) {
      // Two keys P and K give the markup of P, a line break and the markup of K.
      joined.append(String::takeOver(html.createMarkup(lineBreak)));
    }
    joined.append(String::takeOver(html.createMarkup(textElement(keyText.object(), 1))));
  }
  return joined;
}

void writeCategory(IHtmlContent& html, ICommandCategory& category) {
  html.appendElement(headingElement(category.getName(), 2));
  const int count = category.countCommands();
  IHtmlTable* table = html.createTable(count, 2);
  if (table == nullptr) {
    return;
  }
  for (int row = 0; row < count; ++row) {
    ICommandItem* command = category.getCommand(row);
    if (command == nullptr) {
      // The row number is also the command index, so a missing command leaves its row unfilled and
      // the others stay in place.
      continue;
    }
    CommandDescription description;
    command->getDescription(description);
    // The display name is preferred; the internal name is read as UTF-8, and a command with
    // neither gets an empty cell text.
    const String name = description.displayName != nullptr
                            ? String(description.displayName)
                            : String(description.name != nullptr ? description.name : "", kEncodingUtf8);
    table->setCell(row, 0, textElement(name.object(), 1));
    const String keys = keysMarkup(html, *command);
    // Passed as markup, because the keys were already converted one by one and the line breaks
    // between them must remain breaks.
    table->setCell(row, 1, textElement(keys.object(), 0));
  }
  HtmlElement tableElement;
  tableElement.kind = HtmlElementKind::kTable;
  tableElement.table = table;
  html.appendElement(tableElement);
  // Gives up the reference from createTable, after the element pointing at the table has been
  // appended.
  table->release();
}

}  // namespace

void ShortcutList::writeHtmlContent(StringObjectPair& content, const String& title, const Variant& data) {
  IHtmlContent* html = nullptr;
  if (queryInterfaceOf(content.object, &html) != kResultOk || html == nullptr) {
    return;
  }
  html->appendElement(headingElement(title.object(), 1));
  ICommandCollection* commands = nullptr;
  // Data without a command collection is accepted: the document then has the title heading alone.
  if (data.valueType() == VariantRecord::kObject && data.object != nullptr &&
      queryInterfaceOf(data.object, &commands) == kResultOk && commands != nullptr) {
    for (int i = 0; i < commands->countCategories(); ++i) {
      if (ICommandCategory* category = commands->getCategory(i)) {
        writeCategory(*html, *category);
      }
    }
    // Balances the reference gained by the query; the categories fetched above are not released.
    commands->release();
  }
  html->release();
}

}  // namespace QEL
