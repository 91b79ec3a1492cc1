/*
 * Shows a GridTableView's filter text beside a square clear button, which calls clearFilter() on
 * the view. The text is read from the view at each paint, so a new filter shows only once the bar
 * repaints.
 */
#include "FilterBar.h"

#include "GridTableView.h"

#include <QPainter>
#include <QToolButton>

FilterBar::FilterBar(GridTableView *view, QWidget *parent) : QWidget(parent), m_view(view), m_clear(new QToolButton(this))
{
    m_clear->setObjectName(QStringLiteral("filterClear"));
    m_clear->setText(QStringLiteral("×"));
    m_clear->setAutoRaise(true);
    m_clear->setToolTip(QStringLiteral("Limpar o filtro"));
    connect(m_clear, &QToolButton::clicked, this, [this] { m_view->clearFilter(); });
}

QSize FilterBar::sizeHint() const
{
    return QSize(100, fontMetrics().height() + 10);
}

void FilterBar::resizeEvent(QResizeEvent *)
{
    m_clear->setGeometry(2, 2, height() - 4, height() - 4);
}

void FilterBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::ButtonText));
    // The text starts past the button, a square of the bar's height less 2 px on each side, and is
    // elided to fit.
    const QRect text = rect().adjusted(height() + 4, 0, -4, 0);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(m_view->filterText(), Qt::ElideRight, text.width()));
}
