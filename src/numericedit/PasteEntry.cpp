/*
 * Makes the Paste entry of a line edit's context menu run the caller's checked paste in place of
 * QLineEdit::paste. It first looks for actions wired to the paste slot, then falls back to
 * matching the menu text.
 */
#include "PasteEntry.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

QAction *reroutePasteEntry(QMenu *menu, QLineEdit *edit, const std::function<void()> &checkedPaste)
{
    QAction *entry = nullptr;
    for (QAction *action : menu->actions()) {
        // The string-based disconnect is done before the test so that the short-circuit of ||
        // cannot skip it. Both kinds of connection are removed from every action, and either one
        // succeeding marks the entry.
        const bool byName = QObject::disconnect(action, SIGNAL(triggered()), edit, SLOT(paste()));
        if (QObject::disconnect(action, &QAction::triggered, edit, &QLineEdit::paste) || byName) {
            QObject::connect(action, &QAction::triggered, edit, checkedPaste);
            entry = action;
        }
    }
    if (entry)
        return entry;

    // The plain way: the entry found by its text is replaced, whatever it is connected to.
    const QString pasteText = QLineEdit::tr("&Paste");
    for (QAction *action : menu->actions()) {
        // Only the text before a tab is compared, because a menu entry may carry its shortcut
        // after a tab.
        if (action->isSeparator() || action->text().section(u'\t', 0, 0) != pasteText)
            continue;
        auto *replacement = new QAction(action->icon(), action->text(), menu);
        replacement->setEnabled(action->isEnabled());
        QObject::connect(replacement, &QAction::triggered, edit, checkedPaste);
        menu->insertAction(action, replacement);
        menu->removeAction(action);
        // Only an action owned by the menu is deleted; an action with another parent is just taken
        // out of the menu.
        if (action->parent() == menu)
            delete action;
        entry = replacement;
    }
    return entry;
}
