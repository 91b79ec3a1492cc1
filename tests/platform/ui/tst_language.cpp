// The program's language on a machine whose own is not Portuguese: run under the C
// locale (LANG=C, LC_ALL=C), Qt's standard dialogs, buttons and context menus, and the
// numbers and dates the grid shows, follow the program's language. And the program's
// error box: a driver's long message does not make it wider than the window.
#include "ClientDataSet.h"
#include "DataSource.h"
#include "GridColumn.h"
#include "GridTableView.h"
#include "Language.h"
#include "NumberFormat.h"
#include "QtUiServices.h"
#include "TableViewModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <utility>

#include <functional>

namespace {

// An action's or a button's text as shown, without its mnemonic marker and shortcut.
QString shown(QString text)
{
    text = text.section(u'\t', 0, 0);
    text.remove(u'&');
    return text;
}

QStringList buttonTexts(const QWidget *w)
{
    QStringList texts;
    for (const QAbstractButton *b : w->findChildren<QAbstractButton *>())
        if (b->isVisibleTo(w) && !b->text().isEmpty())
            texts << shown(b->text());
    texts.sort();
    return texts;
}

// Runs `f` with the next modal dialog once it shows; the dialog is rejected afterwards
// when `f` left it open.
void whenModalShows(std::function<void(QWidget *)> f)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        f(modal);
        if (modal->isVisible())
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
    });
    timer->start();
}


// A view of one record: a wait in seconds shown with the lock list's picture, an amount
// with decimals and a moment.
struct Grade
{
    ClientDataSet ds;
    DataSource source;
    GridTableView view;

    Grade()
    {
        RecordData d;
        d.fields = {{"Espera", FieldType::Float, 0}, {"Valor", FieldType::Float, 0}, {"Quando", FieldType::DateTime, 0}};
        d.cells = {{1.5, 1234.5, QDateTime(QDate(2024, 1, 31), QTime(14, 25, 30))}};
        ds.setData(d);
        source.setDataSet(&ds);
        view.setDataSource(&source);
        view.beginUpdate();
        for (const char *field : {"Espera", "Valor", "Quando"}) {
            GridColumn *c = view.createColumn();
            c->setFieldName(QLatin1String(field));
        }
        for (const auto &[field, picture] : {std::pair{"Espera", "#######0,000"}, std::pair{"Valor", "#,##0.00"}}) {
            GridColumn *c = view.columnByFieldName(QLatin1String(field));
            c->setProperties(GridColumn::PropertiesKind::MaskEdit);
            c->setDisplayFormatAssigned(true);
            c->setDisplayFormat(QLatin1String(picture));
        }
        view.endUpdate();
    }
    QStringList texts() const
    {
        return {view.viewModel()->displayText(0, 0), view.viewModel()->displayText(0, 1),
                view.viewModel()->displayText(0, 2)};
    }
};

} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The machine speaks no Portuguese.
        QCOMPARE(QLocale::system().name(), QStringLiteral("C"));
    }
    void cleanupTestCase() { installLanguage(1); }

    void confirmationBox_data();
    void confirmationBox();
    void standardButtons_data();
    void standardButtons();
    void contextMenus();
    void saveDialog();
    void printDialog();
    void gridNumbersAndDates_data();
    void gridNumbersAndDates();
    void errorBoxFitsTheWindow_data();
    void errorBoxFitsTheWindow();
};

void TestLanguage::confirmationBox_data()
{
    QTest::addColumn<int>("idioma");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("no");
    QTest::newRow("Portuguese") << 1 << QStringList{"Não", "Sim"} << "Não";
    QTest::newRow("Spanish") << 2 << QStringList{"No", "Sí"} << "No";
}

// "Excluir registro?" from the program's own UI services: the buttons in the program's
// language, and the one clicked is the answer.
void TestLanguage::confirmationBox()
{
    QFETCH(int, idioma);
    QFETCH(QStringList, buttons);
    QFETCH(QString, no);
    installLanguage(idioma);
    QtUiServices services;
    QStringList seen;
    whenModalShows([&](QWidget *box) {
        seen = buttonTexts(box);
        for (QAbstractButton *b : box->findChildren<QAbstractButton *>())
            if (shown(b->text()) == no)
                b->click();
    });
    const auto answer =
        services.message(UiServices::Kind::Confirmation, QStringLiteral("Excluir registro?"), UiServices::Buttons::YesNo);
    QCOMPARE(seen, buttons);
    QCOMPARE(answer, UiServices::Answer::No);
}

void TestLanguage::standardButtons_data()
{
    QTest::addColumn<int>("idioma");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("Portuguese") << 1 << QStringList{"Cancelar", "Fechar", "Não", "OK", "Salvar", "Sim"};
    QTest::newRow("Spanish") << 2 << QStringList{"Aceptar", "Cancelar", "Cerrar", "Guardar", "No", "Sí"};
}

void TestLanguage::standardButtons()
{
    QFETCH(int, idioma);
    QFETCH(QStringList, buttons);
    installLanguage(idioma);
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save
                         | QDialogButtonBox::Close | QDialogButtonBox::Yes | QDialogButtonBox::No);
    QCOMPARE(buttonTexts(&box), buttons);
}

// The context menus of one-line and multi-line text fields.
void TestLanguage::contextMenus()
{
    installLanguage(1);
    const QStringList expected{"Desfazer", "Refazer", "Recortar", "Copiar", "Colar", "Excluir", "Selecionar tudo"};
    QLineEdit line(QStringLiteral("KVO"));
    QPlainTextEdit text(QStringLiteral("select 1"));
    for (QWidget *field : {static_cast<QWidget *>(&line), static_cast<QWidget *>(&text)}) {
        std::unique_ptr<QMenu> menu(qobject_cast<QLineEdit *>(field)
                                        ? static_cast<QLineEdit *>(field)->createStandardContextMenu()
                                        : static_cast<QPlainTextEdit *>(field)->createStandardContextMenu());
        QStringList texts;
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                texts << shown(a->text());
        QCOMPARE(texts, expected);
    }
}

// The dialog that asks where to save (the "Salvar PDF" of the print preview).
void TestLanguage::saveDialog()
{
    installLanguage(1);
    QTemporaryDir dir;
    QtUiServices services;
    QStringList buttons;
    QStringList labels;
    whenModalShows([&](QWidget *dialog) {
        buttons = buttonTexts(dialog);
        for (const QLabel *l : dialog->findChildren<QLabel *>())
            labels << shown(l->text());
    });
    const QString chosen = services.saveFileName(QStringLiteral("Salvar PDF"), dir.path(), QStringLiteral("lista.pdf"),
                                                 QStringLiteral("PDF (*.pdf)"));
    QVERIFY(chosen.isEmpty()); // cancelled
    QCOMPARE(buttons, (QStringList{"Cancelar", "Salvar"}));
    QVERIFY2(labels.contains(QStringLiteral("Nome do arquivo:")), qPrintable(labels.join(u'|')));
}

void TestLanguage::printDialog()
{
    installLanguage(1);
    QPrinter printer;
    QPrintDialog dialog(&printer);
    QStringList buttons;
    whenModalShows([&](QWidget *d) { buttons = buttonTexts(d); });
    dialog.exec();
    QVERIFY2(buttons.contains(QStringLiteral("Imprimir")) && buttons.contains(QStringLiteral("Cancelar")),
             qPrintable(buttons.join(u'|')));
}

void TestLanguage::gridNumbersAndDates_data()
{
    QTest::addColumn<int>("idioma");
    QTest::addColumn<QStringList>("texts");
    // "#######0,000": a whole number of at least four digits, grouped by thousands
    QTest::newRow("Portuguese") << 1 << QStringList{"0.002", "1.234,50", "31/01/2024 14:25"};
    QTest::newRow("Spanish") << 2 << QStringList{"0.002", "1.234,50", "31/1/24 14:25"};
}

// The machine's locale (C) reads 1.5 s as "0,002", two thousandths: the program's
// language decides instead.
void TestLanguage::gridNumbersAndDates()
{
    QFETCH(int, idioma);
    QFETCH(QStringList, texts);
    QLocale::setDefault(QLocale::system());
    QCOMPARE(formatFloat(QStringLiteral("#######0,000"), 1.5), QStringLiteral("0,002"));
    installLanguage(idioma);
    Grade grade;
    QCOMPARE(grade.texts(), texts);
}

void TestLanguage::errorBoxFitsTheWindow_data()
{
    QTest::addColumn<QString>("text");
    QString driver = QStringLiteral("Não foi possível abrir o banco de dados.\n\nNenhum dos drivers de banco de dados "
                                    "tentados está instalado:");
    for (const char *name : {"Oracle 23 ODBC driver", "Oracle 21 ODBC driver", "Oracle 19 ODBC driver",
                             "Oracle ODBC Driver", "Devart Oracle", "ORACLE"})
        driver += QStringLiteral("\n%1: [unixODBC][Driver Manager]Can't open lib '%1' : file not found (the driver "
                                 "manager looked in /etc/odbcinst.ini and /usr/lib/x86_64-linux-gnu/odbc)")
                      .arg(QLatin1String(name));
    QTest::newRow("eight long driver lines") << driver;
    QTest::newRow("a path without blanks")
        << QStringLiteral("Não foi possível gravar o arquivo:\n/home/usuario/") + QString(300, u'x') + QStringLiteral(".xls");
    QTest::newRow("short") << QStringLiteral("Não foi possível abrir o banco de dados.\n\nLogin failed for user 'KVO'.");
}

void TestLanguage::errorBoxFitsTheWindow()
{
    QFETCH(QString, text);
    installLanguage(1);
    QWidget window;
    window.resize(643, 449);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QtUiServices services;
    int width = 0;
    QString shownText;
    whenModalShows([&](QWidget *box) {
        width = box->frameGeometry().width();
        if (const QLabel *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
            shownText = label->text();
    });
    services.showError(text);
    QVERIFY2(width > 0 && width <= window.width(), qPrintable(QString::number(width)));
    // every character is there, only the line breaks may differ
    const auto squeezed = [](QString t) { return t.remove(u' ').remove(u'\n'); };
    QCOMPARE(squeezed(shownText), squeezed(text));
    QVERIFY(shownText.startsWith(text.section(u'\n', 0, 0))); // the first line as it was
}

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
