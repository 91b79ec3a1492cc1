// The baseline of the start benchmark: a bare Qt program that shows one window with one
// label (so it pays Qt's font set-up, as any window with text does) and ends at its first
// paint.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

class Window : public QWidget
{
protected:
    void paintEvent(QPaintEvent *event) override
    {
        QWidget::paintEvent(event);
        QTimer::singleShot(0, qApp, &QApplication::quit); // after the label is painted too
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Window w;
    w.resize(643, 449);
    auto *label = new QLabel(QStringLiteral("Gerenciador de Lock"), &w);
    label->move(16, 16);
    w.show();
    return app.exec();
}
