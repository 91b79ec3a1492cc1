// The Paste entry of a line edit's context menu pointed at a checked paste: in the menu Qt
// builds, and in menus whose entry Qt might connect some other way, where the entry is found
// by its text and replaced. Whatever the way, the one Paste a user can click runs the check
// and never the line edit's own paste.
#include "PasteEntry.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

class TestPasteEntry : public QObject
{
    Q_OBJECT
private slots:
    void checkedPasteRuns_data();
    void checkedPasteRuns();
};

void TestPasteEntry::checkedPasteRuns_data()
{
    QTest::addColumn<QString>("menuKind");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("hasEntry");

    QTest::newRow("the line edit's own menu") << "standard" << false << true;
    QTest::newRow("read-only: no Paste") << "standard" << true << false;
    QTest::newRow("entry connected through a lambda") << "lambda" << false << true;
    QTest::newRow("entry connected to another object") << "elsewhere" << false << true;
    QTest::newRow("no Paste entry") << "none" << false << false;
}

void TestPasteEntry::checkedPasteRuns()
{
    QFETCH(QString, menuKind);
    QFETCH(bool, readOnly);
    QFETCH(bool, hasEntry);

    QLineEdit edit(QStringLiteral("5"));
    edit.setReadOnly(readOnly);
    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    const QString pasteText = QLineEdit::tr("&Paste") + QStringLiteral("\tCtrl+V");

    QMenu *menu = nullptr;
    if (menuKind == QLatin1String("standard")) {
        menu = edit.createStandardContextMenu();
    } else {
        menu = new QMenu;
        menu->addAction(QLineEdit::tr("&Copy"), &edit, &QLineEdit::copy);
        if (menuKind == QLatin1String("lambda"))
            menu->addAction(pasteText, &edit, [&edit] { edit.paste(); });
        else if (menuKind == QLatin1String("elsewhere"))
            menu->addAction(pasteText, menu, [&edit] { edit.paste(); });
        menu->addAction(QLineEdit::tr("Select All"), &edit, &QLineEdit::selectAll);
    }
    const qsizetype entries = menu->actions().size();

    int checked = 0;
    QAction *entry = reroutePasteEntry(menu, &edit, [&checked] { ++checked; });
    QCOMPARE(entry != nullptr, hasEntry);
    QCOMPARE(menu->actions().size(), entries); // an entry replaced keeps its place

    // Every entry a user could take for Paste.
    int pasteEntries = 0;
    for (QAction *action : menu->actions()) {
        if (action->text().startsWith(QLineEdit::tr("&Paste"))) {
            ++pasteEntries;
            QCOMPARE(action, entry);
            QVERIFY(action->isEnabled());
            QCOMPARE(action->text(), pasteText);
            action->trigger();
        }
    }
    QCOMPARE(pasteEntries, hasEntry ? 1 : 0);
    QCOMPARE(checked, pasteEntries);
    QCOMPARE(edit.text(), QStringLiteral("5")); // the line edit's own paste never ran
    delete menu;
}

QTEST_MAIN(TestPasteEntry)
#include "tst_pasteentry.moc"
