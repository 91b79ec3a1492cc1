#pragma once

#include "UiServices.h"

// The program's UI services: real message boxes (their texts shown as plain text), the
// override cursor, the desktop's file associations, the platform's save dialog. Made, they
// also tell the busy loops about the program's windows (QtBusyWindows).
class QtUiServices : public UiServices
{
public:
    QtUiServices();
    Answer message(Kind kind, const QString &text, Buttons buttons) override;
    void showError(const QString &text) override;
    void setBusyCursor(bool busy) override;
    void pause(int ms) override;
    bool openFile(const QString &path) override;
    QString saveFileName(const QString &caption, const QString &directory,
                         const QString &fileName, const QString &filter) override;
    int execDialog(QDialog &dialog) override;
    void beep() override;
    bool chooseColor(QColor &color) override;

private:
    int m_busyDepth = 0;
};
