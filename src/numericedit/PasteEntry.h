#pragma once

#include <functional>

class QAction;
class QLineEdit;
class QMenu;

// Makes the Paste entry of `menu`, a line edit's standard context menu, run `checkedPaste`
// in place of QLineEdit::paste. Qt offers no handle on that entry: it is the action the line
// edit connected to its paste slot (by pointer, or by name in older Qt). Should a Qt release
// connect it some other way, the entry is the one with the line edit's own "&Paste" text: it
// leaves the menu and a new entry with its text and state takes its place, so no entry ever
// pastes unchecked. Returns the entry that pastes now, or null when the menu has none.
QAction *reroutePasteEntry(QMenu *menu, QLineEdit *edit, const std::function<void()> &checkedPaste);
