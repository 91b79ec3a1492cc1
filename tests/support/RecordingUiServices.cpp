/*
 * Implements UiServices for tests by appending each call to public lists and answering from queues
 * taken front first; ScopedUi installs any UiServices with setUi() and restores the previous one
 * when it is destroyed.
 */
#include "RecordingUiServices.h"

#include "BusyLoop.h"
#include "QtBusyWindows.h"

#include <QDialog>

RecordingUiServices::RecordingUiServices()
{
    // Called so the QtBusyWindows hook is in place, as the class comment promises for the
    // program's own services.
    QtBusyWindows::installed();
}

UiServices::Answer RecordingUiServices::message(Kind kind, const QString &text, Buttons buttons)
{
    Answer answer = Answer::Ok;
    // Only Yes/No and Yes/No/Cancel buttons consume confirmAnswers: with {No} queued, the first
    // such message answers No and the next answers Yes.
    if (buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel)
        answer = confirmAnswers.isEmpty() ? Answer::Yes : confirmAnswers.takeFirst();
    messages << Message{kind, text, buttons, answer, busyDepth};
    return answer;
}

void RecordingUiServices::showError(const QString &text)
{
    errors << Error{text, busyDepth};
}

void RecordingUiServices::setBusyCursor(bool busy)
{
    busyCalls << busy;
    // Tracks nesting: on, on, off leaves busyDepth 1 and maxBusyDepth 2; an off at depth 0 is
    // recorded in busyCalls but changes nothing.
    if (busy)
        maxBusyDepth = qMax(maxBusyDepth, ++busyDepth);
    else if (busyDepth > 0)
        --busyDepth;
}

void RecordingUiServices::pause(int ms)
{
    pauses << ms;
    if (realPause)
        BusyLoop::pause(ms);
}

bool RecordingUiServices::openFile(const QString &path)
{
    openedFiles << path;
    return openSucceeds;
}

QString RecordingUiServices::saveFileName(const QString &caption, const QString &directory,
                                          const QString &fileName, const QString &filter)
{
    const QString answer = saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    saveDialogs << SaveDialog{caption, directory, fileName, filter, answer};
    return answer;
}

void RecordingUiServices::beep()
{
    ++beeps;
}

QStringList RecordingUiServices::messageTexts() const
{
    QStringList texts;
    for (const Message &m : messages)
        texts << m.text;
    return texts;
}

QStringList RecordingUiServices::errorTexts() const
{
    QStringList texts;
    for (const Error &e : errors)
        texts << e.text;
    return texts;
}

void RecordingUiServices::clear()
{
    confirmAnswers.clear();
    saveAnswers.clear();
    messages.clear();
    errors.clear();
    busyCalls.clear();
    busyDepth = 0;
    maxBusyDepth = 0;
    pauses.clear();
    openedFiles.clear();
    saveDialogs.clear();
    beeps = 0;
    dialogs.clear();
    modalHandlers.clear();
    colorAnswers.clear();
    colorsOffered.clear();
}

int RecordingUiServices::execDialog(QDialog &dialog)
{
    dialogs << QStringLiteral("%1: %2").arg(QString::fromLatin1(dialog.metaObject()->className()), dialog.windowTitle());
    if (!modalHandlers.isEmpty()) {
        const auto handler = modalHandlers.takeFirst();
        // Starting from Rejected means a handler that never accepts or rejects the dialog yields
        // Rejected; showing it first lets the handler drive visible widgets.
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        handler(&dialog);
        const int result = dialog.result();
        // Hidden again so the dialog ends up not shown whatever the handler did.
        dialog.hide();
        return result;
    }
    if (dialogHandler)
        return dialogHandler(dialog);
    return QDialog::Rejected;
}

// m_own is declared before m_previous, so it is already built when its address is installed here.
ScopedUi::ScopedUi() : m_previous(setUi(&m_own)) {}

ScopedUi::ScopedUi(UiServices &services) : m_previous(setUi(&services)) {}

ScopedUi::~ScopedUi()
{
    setUi(m_previous);
}

bool RecordingUiServices::chooseColor(QColor &color)
{
    colorsOffered << color;
    // An empty queue gives an invalid QColor, which, like a queued invalid colour, leaves `color`
    // unchanged and returns false.
    const QColor answer = colorAnswers.isEmpty() ? QColor() : colorAnswers.takeFirst();
    if (!answer.isValid())
        return false;
    color = answer;
    return true;
}
