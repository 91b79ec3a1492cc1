#pragma once

#include "BusyLoop.h"

// The busy loops' side of Qt's windows and widgets (see BusyWindows in BusyLoop.h): the
// program's main window is a top-level window that is no dialog and belongs to no other
// window; a kept click goes, once the hold ends, to the widget it was meant for.
// QtUiServices installs it when it is made.
class QtBusyWindows : public BusyWindows
{
public:
    // The one instance, installed with setBusyWindows() the first time it is asked for.
    static QtBusyWindows &installed();

    bool isMainWindow(QObject *object) const override;
    void keepClick(QObject *watched, const QEvent *click) override;
    void releaseClicks(bool drop) override;

private:
    QtBusyWindows() = default;
};
