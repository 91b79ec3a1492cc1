#include "UiServices.h"

#include "BusyLoop.h"

#include <cstdio>

namespace {

UiServices *g_services = nullptr;

// Until the program installs its own: messages and errors go to standard error, every
// question is answered no (or cancel), nothing is opened or shown.
class NoWindowUiServices : public UiServices
{
public:
    Answer message(Kind, const QString &text, Buttons buttons) override
    {
        write(text);
        return buttons == Buttons::YesNo ? Answer::No : buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::Ok;
    }
    void showError(const QString &text) override { write(text); }
    void setBusyCursor(bool) override {}
    void pause(int ms) override { BusyLoop::pause(ms); }
    bool openFile(const QString &) override { return false; }
    QString saveFileName(const QString &, const QString &, const QString &, const QString &) override { return {}; }
    int execDialog(QDialog &) override { return 0; } // rejected
    void beep() override {}
    bool chooseColor(QColor &) override { return false; }

private:
    static void write(const QString &text)
    {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
    }
};

} // namespace

UiServices &ui()
{
    if (!g_services) {
        static NoWindowUiServices fallback;
        g_services = &fallback;
    }
    return *g_services;
}

UiServices *setUi(UiServices *services)
{
    UiServices *previous = g_services;
    g_services = services;
    return previous;
}
