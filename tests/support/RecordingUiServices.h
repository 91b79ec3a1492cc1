#pragma once

#include "UiServices.h"

#include <QColor>
#include <QList>
#include <functional>
#include <QString>
#include <QStringList>

#include <functional>

// UiServices for tests: shows nothing, records every call and answers from queues the
// test fills. Used on the main thread, as the program uses ui(). Like the program's
// services, it tells the busy loops about the windows (QtBusyWindows).
class RecordingUiServices : public UiServices
{
public:
    RecordingUiServices();

    struct Message
    {
        Kind kind;
        QString text;
        Buttons buttons;
        Answer answer;   // what this call returned
        int busyDepth;   // busy cursor depth while it showed
    };

    struct Error
    {
        QString text;
        int busyDepth;   // busy cursor depth while it showed
    };

    struct SaveDialog
    {
        QString caption;
        QString directory;
        QString fileName;
        QString filter;
        QString answer;  // what this call returned; empty = cancelled
    };

    Answer message(Kind kind, const QString &text, Buttons buttons) override;
    void showError(const QString &text) override;
    void setBusyCursor(bool busy) override;
    void pause(int ms) override;
    bool openFile(const QString &path) override;
    QString saveFileName(const QString &caption, const QString &directory,
                         const QString &fileName, const QString &filter) override;
    // Records the dialog's class and title. The next of modalHandlers, when there is one,
    // runs with the dialog shown; else dialogHandler, when set, answers; else the answer is
    // Rejected without showing it.
    int execDialog(QDialog &dialog) override;
    void beep() override;
    bool chooseColor(QColor &color) override;

    // Answers. A Yes/No or Yes/No/Cancel message takes the next of confirmAnswers, Yes when
    // it is empty;
    // an Ok message answers Ok and leaves the queue alone. A save dialog takes the next
    // of saveAnswers, empty (cancelled) when it is empty.
    QList<Answer> confirmAnswers;
    QStringList saveAnswers;
    // A modal dialog: the next of modalHandlers runs with the dialog shown (it may drive its
    // controls and close it); the answer is the dialog's result when the handler closed it,
    // else Rejected.
    QList<std::function<void(QDialog *)>> modalHandlers;
    // The colour picker takes the next of colorAnswers; an invalid colour or an empty queue
    // is a cancel.
    QList<QColor> colorAnswers;
    // Whether openFile() finds an application for the file (it records the path either way).
    bool openSucceeds = true;
    // pause() really waits (BusyLoop::pause) instead of only recording.
    bool realPause = false;

    // Answers every dialog no modal handler is queued for (it may drive the dialog and
    // returns the answer).
    std::function<int(QDialog &)> dialogHandler;

    // What was asked, in order.
    QList<Message> messages;
    QList<Error> errors;
    QList<bool> busyCalls;   // every setBusyCursor(busy) call
    int busyDepth = 0;       // on minus off, never below 0 (an extra "off" is ignored)
    int maxBusyDepth = 0;
    QList<int> pauses;
    QStringList openedFiles;
    QList<SaveDialog> saveDialogs;
    QStringList dialogs; // "ClassName: window title" of every dialog shown
    int beeps = 0;
    QList<QColor> colorsOffered;   // the starting colour of every colour picker

    QStringList messageTexts() const;
    QStringList errorTexts() const;
    // Forgets the recording and the queued answers; realPause and openSucceeds stay.
    void clear();
};

// Installs a UiServices with setUi() for its lifetime and puts the previous one back.
// Default-constructed it installs a RecordingUiServices of its own, reached by -> or
// recorder().
class ScopedUi
{
public:
    ScopedUi();
    explicit ScopedUi(UiServices &services);
    ~ScopedUi();
    ScopedUi(const ScopedUi &) = delete;
    ScopedUi &operator=(const ScopedUi &) = delete;

    RecordingUiServices &recorder() { return m_own; }
    RecordingUiServices *operator->() { return &m_own; }

private:
    RecordingUiServices m_own;
    UiServices *m_previous = nullptr;
};
