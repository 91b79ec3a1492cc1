#include "QtUiServices.h"

#include "BusyLoop.h"
#include "QtBusyWindows.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QUrl>

namespace {

QWidget *dialogParent()
{
    return QApplication::activeWindow();
}

// Breaks one line into lines no wider than `width`: at blanks where it can, inside a
// word only when the word alone is wider.
QStringList wrapLine(const QString &line, const QFontMetrics &metrics, int width)
{
    const auto fits = [&](const QString &text) { return metrics.horizontalAdvance(text) <= width; };
    if (fits(line))
        return {line};
    QStringList out;
    QString current;
    const QStringList words = line.split(u' ');
    for (int i = 0; i < words.size(); ++i) {
        QString word = words.at(i);
        const QString joined = current.isEmpty() ? word : current + u' ' + word;
        if (i == 0 ? fits(word) : fits(joined)) {
            current = i == 0 ? word : joined;
            continue;
        }
        if (!current.isEmpty())
            out << current;
        current.clear();
        while (!fits(word)) {
            int n = 1;
            while (n < word.size() && fits(word.left(n + 1)))
                ++n;
            out << word.left(n);
            word = word.mid(n);
        }
        current = word;
    }
    out << current;
    return out;
}

// The text of a message box wrapped to the width its window allows: the box is never
// wider than the window it belongs to (a driver's message may hold lines of hundreds of
// characters).
QString wrapForBox(const QString &text, const QFontMetrics &metrics, int width)
{
    QStringList lines;
    for (const QString &line : text.split(u'\n'))
        lines << wrapLine(line, metrics, width);
    return lines.join(u'\n');
}

// Sets the box's text, wrapped so that the box fits the window it belongs to (at most
// 500 pixels wide).
void setBoxText(QMessageBox &box, const QString &text)
{
    box.setTextFormat(Qt::PlainText); // texts from servers and files are never markup
    box.setText(text);
    const QWidget *parent = box.parentWidget() ? box.parentWidget()->window() : nullptr;
    const int boxWidth = parent ? parent->width() : 640;
    // The icon, the margins and the spacing beside the text take the rest. Qt wraps a box's
    // text itself past about 500 pixels, at blanks only: the lines stay short of that, so
    // they are not wrapped twice.
    const int textWidth = qMax(200, qMin(boxWidth, 500) - 120);
    const QLabel *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    const QString wrapped = wrapForBox(text, label ? label->fontMetrics() : box.fontMetrics(), textWidth);
    if (wrapped != text)
        box.setText(wrapped);
}
} // namespace

QtUiServices::QtUiServices()
{
    QtBusyWindows::installed();
}

UiServices::Answer QtUiServices::message(Kind kind, const QString &text, Buttons buttons)
{
    QMessageBox box(dialogParent());
    box.setWindowTitle(QApplication::applicationDisplayName());
    setBoxText(box, text);
    switch (kind) {
    case Kind::Error: box.setIcon(QMessageBox::Critical); break;
    case Kind::Warning: box.setIcon(QMessageBox::Warning); break;
    case Kind::Information: box.setIcon(QMessageBox::Information); break;
    case Kind::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    if (buttons == Buttons::YesNoCancel) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Sim"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Não"));
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancelar"));
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        const int chosen = box.exec();
        return chosen == QMessageBox::Yes ? Answer::Yes : chosen == QMessageBox::No ? Answer::No : Answer::Cancel;
    }
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Answer::Ok;
}

void QtUiServices::showError(const QString &text)
{
    // An error box while the hourglass shows would carry the hourglass over it.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    QMessageBox box(dialogParent());
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setIcon(QMessageBox::Critical);
    setBoxText(box, text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    if (busy)
        QApplication::restoreOverrideCursor();
}

void QtUiServices::setBusyCursor(bool busy)
{
    if (busy) {
        ++m_busyDepth;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_busyDepth > 0) {
        --m_busyDepth;
        QApplication::restoreOverrideCursor();
    }
}

void QtUiServices::pause(int ms)
{
    BusyLoop::pause(ms);
}

bool QtUiServices::openFile(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QDir(path).absolutePath()));
}

QString QtUiServices::saveFileName(const QString &caption, const QString &directory,
                                   const QString &fileName, const QString &filter)
{
    const QString start = directory.isEmpty() ? fileName : QDir(directory).filePath(fileName);
    return QFileDialog::getSaveFileName(dialogParent(), caption, start, filter);
}

int QtUiServices::execDialog(QDialog &dialog)
{
    return dialog.exec();
}

void QtUiServices::beep()
{
    QApplication::beep();
}

bool QtUiServices::chooseColor(QColor &color)
{
    const QColor chosen = QColorDialog::getColor(color, dialogParent());
    if (!chosen.isValid())
        return false;
    color = chosen;
    return true;
}
