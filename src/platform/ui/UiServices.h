#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QColor;
class QDialog;

// Everything the logic asks of the user interface goes through this interface:
// the program installs the Qt implementation (QtUiServices, in platform/qtui), the command
// line its console one, tests a recording one. It names widgets and colours only by
// declaration: a program without a window links Qt Core alone.

class UiServices
{
public:
    enum class Kind { Error, Warning, Information, Confirmation };
    // YesNoCancel: "Sim", "Não" and "Cancelar" (Cancel also answers the window's close
    // button and Esc).
    enum class Buttons { Ok, YesNo, YesNoCancel };
    enum class Answer { Ok, Yes, No, Cancel };

    virtual ~UiServices() = default;

    virtual Answer message(Kind kind, const QString &text, Buttons buttons) = 0;
    // The application's standard error box: shows the error's own text. Message and error
    // boxes are no wider than the window they belong to: long lines are wrapped.
    virtual void showError(const QString &text) = 0;
    // Hourglass on (true) or back to the default cursor (false).
    virtual void setBusyCursor(bool busy) = 0;
    // Waits at least `ms` milliseconds; the window keeps painting, user input is held off.
    virtual void pause(int ms) = 0;
    // Opens a file with the application the desktop associates with it; false when no
    // application could be started for it.
    virtual bool openFile(const QString &path) = 0;
    // Asks for a file name to save to; empty when the user cancels.
    virtual QString saveFileName(const QString &caption, const QString &directory,
                                 const QString &fileName, const QString &filter) = 0;
    // Shows a modal dialog or window (a print preview, a print or page set-up dialog, the
    // layout form) and returns its result (QDialog::Accepted or Rejected).
    virtual int execDialog(QDialog &dialog) = 0;
    // The short warning sound of refused input (a key or a paste a control does not take).
    virtual void beep() = 0;

    // Asks for a colour, starting at `initial`; false (and `color` unchanged) when cancelled.
    virtual bool chooseColor(QColor &color) = 0;
};

// The services in force. There is always one: the program installs QtUiServices at start,
// tests install a RecordingUiServices; until one is installed, messages and errors go to
// standard error and every question is answered no.
UiServices &ui();
// Installs `services` (not owned) and returns the previous one.
UiServices *setUi(UiServices *services);

// Keeps the busy cursor for the lifetime of the object, also on an exception.
class BusyCursor
{
public:
    BusyCursor() { ui().setBusyCursor(true); }
    ~BusyCursor() { ui().setBusyCursor(false); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};
