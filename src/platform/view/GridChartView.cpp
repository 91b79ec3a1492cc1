/*
 * Draws a data set as a chart. Series objects are owned by the view and bound to fields. build
 * turns the current records into a ChartContent: category labels come from the category field or
 * from record numbers, and each visible series gets a value list. It hands this to a renderer
 * created on first need, whose view sits below an optional tool box. Every change marks the chart
 * dirty through optionsChanged, which holds off rebuilding while an update is open and until the
 * view has been shown or built; updateEnded and showEvent catch up afterwards.
 */
#include "GridChartView.h"

#include "ChartRenderer.h"
#include "ErrorGuard.h"

#include "DataSet.h"
#include "DataSource.h"
#include "TableViewModel.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

// ---------------------------------------------------------------- series

GridChartView *GridChartSeries::chartView() const
{
    // A series belongs to a view only when its QObject parent is a chart view. Otherwise chartView
    // is null and index gives -1.
    return qobject_cast<GridChartView *>(parent());
}

int GridChartSeries::index() const
{
    GridChartView *v = chartView();
    if (!v)
        return -1;
    // A linear search of the view's list gives the series' current position.
    for (int i = 0; i < v->seriesCount(); ++i)
        if (v->series(i) == this)
            return i;
    return -1;
}

void GridChartSeries::setVisible(bool visible)
{
    // The flag is set first so the rebuild triggered below sees the new visibility.
    this->visible = visible;
    if (GridChartView *v = chartView())
        v->optionsChanged();
}


// ---------------------------------------------------------------- view

GridChartView::GridChartView(QWidget *parent) : QFrame(parent) {}

GridChartView::~GridChartView()
{
    leaveGrid();
}

DataSource *GridChartView::dataSource() const
{
    return m_source;
}

void GridChartView::setDataSource(DataSource *source)
{
    // Drops every connection from the old source, including the watcher. The watcher then runs now
    // and again on each data set swap.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    auto watch = [this] {
        // Reads m_source when it runs, so it always wires the source's current data set.
        if (DataSet *ds = m_source ? m_source->dataSet() : nullptr) {
            connect(ds, &DataSet::dataReset, this, &GridChartView::optionsChanged, Qt::UniqueConnection);
            connect(ds, &DataSet::rowsInserted, this, &GridChartView::optionsChanged, Qt::UniqueConnection);
        }
        optionsChanged();
    };
    if (source)
        connect(source, &DataSource::dataSetChanged, this, watch);
    watch();
}

GridChartSeries *GridChartView::createSeries(const QString &name)
{
    auto *s = new GridChartSeries(this);
    s->setObjectName(name);
    m_series.append(s);
    optionsChanged();
    return s;
}

void GridChartView::removeSeries(GridChartSeries *series)
{
    // removeOne returns false for a series not in this view's list, so such a pointer is neither
    // deleted nor causes a rebuild.
    if (m_series.removeOne(series)) {
        delete series;
        optionsChanged();
    }
}

void GridChartView::setActiveDiagram(GridChartDiagramKind kind)
{
    m_active = kind;
    optionsChanged();
}

QString GridChartView::diagramCaption(GridChartDiagramKind kind)
{
    // These captions fill both the selector and the customize menu. An empty string is returned
    // for a value outside the five kinds.
    switch (kind) {
    case GridChartDiagramKind::Column: return QStringLiteral("Colunas");
    case GridChartDiagramKind::Bar: return QStringLiteral("Barras");
    case GridChartDiagramKind::Line: return QStringLiteral("Linhas");
    case GridChartDiagramKind::Area: return QStringLiteral("Áreas");
    case GridChartDiagramKind::Pie: return QStringLiteral("Pizza");
    }
    return QString();
}

QPointF GridChartView::captionOffset(GridChartLineValueCaptionPosition position, const QSizeF &t)
{
    return chartCaptionOffset(position, t);
}

void GridChartView::optionsChanged()
{
    // The flag is set before the early returns, so a change made during an update, or while the
    // view is hidden and unbuilt, is rebuilt later.
    m_dirty = true;
    if (isUpdating())
        return;
    ensureToolBox();
    // A view that was never built and is not visible waits for showEvent. guard runs the build
    // through the error guard.
    if (chartBuilt() || isVisible())
        guard([this] { build(); });
    // relayout runs even when nothing is rebuilt, so changes to the tool box still take effect.
    relayout();
}

void GridChartView::updateEnded()
{
    // Rebuilds once at the end of an update, and only if something changed during it.
    if (m_dirty)
        optionsChanged();
}

void GridChartView::ensureToolBox()
{
    // The tool box is created only when some part of it is wanted. Once created, it is kept and
    // merely hidden.
    const bool wanted = ToolBox.DiagramSelector || ToolBox.CustomizeButton;
    if (!wanted && !m_toolBox)
        return;
    if (!m_toolBox) {
        m_toolBox = new QFrame(this);
        m_toolBox->setObjectName(QStringLiteral("toolBox"));
        auto *layout = new QHBoxLayout(m_toolBox);
        layout->setContentsMargins(4, 2, 4, 2);
        m_selector = new QComboBox(m_toolBox);
        m_selector->setObjectName(QStringLiteral("diagramSelector"));
        for (GridChartDiagramKind k : {GridChartDiagramKind::Column, GridChartDiagramKind::Bar, GridChartDiagramKind::Line,
                                       GridChartDiagramKind::Area, GridChartDiagramKind::Pie})
            m_selector->addItem(diagramCaption(k), int(k));
        connect(m_selector, &QComboBox::activated, this, [this](int i) {
            setActiveDiagram(GridChartDiagramKind(m_selector->itemData(i).toInt()));
        });
        m_customize = new QToolButton(m_toolBox);
        m_customize->setObjectName(QStringLiteral("customizeButton"));
        m_customize->setText(QStringLiteral("Personalizar..."));
        connect(m_customize, &QToolButton::clicked, this,
                [this] { showCustomization(m_customize->mapToGlobal(QPoint(0, m_customize->height()))); });
        layout->addWidget(m_selector);
        layout->addWidget(m_customize);
        layout->addStretch();
    }
    auto *frame = static_cast<QFrame *>(m_toolBox);
    // The frame shape follows the border setting each time the tool box is refreshed.
    frame->setFrameShape(ToolBox.Border == tbNone ? QFrame::NoFrame : QFrame::Box);
    m_selector->setVisible(ToolBox.DiagramSelector);
    m_customize->setVisible(ToolBox.CustomizeButton);
    // Keeps the selector in step with diagram changes made from the menu or from code. findData
    // gives -1 for a kind it lacks, which clears the selection.
    m_selector->setCurrentIndex(m_selector->findData(int(m_active)));
    m_toolBox->setVisible(wanted);
}

void GridChartView::showCustomization(const QPoint &globalPos)
{
    // The menu lives on the stack. exec blocks until a choice closes it, and the chosen action's
    // lambda runs before exec returns.
    QMenu menu(this);
    for (GridChartDiagramKind k : {GridChartDiagramKind::Column, GridChartDiagramKind::Bar, GridChartDiagramKind::Line,
                                   GridChartDiagramKind::Area, GridChartDiagramKind::Pie}) {
        QAction *a = menu.addAction(diagramCaption(k), this, [this, k] { setActiveDiagram(k); });
        a->setCheckable(true);
        a->setChecked(k == m_active);
    }
    menu.addSeparator();
    for (GridChartSeries *s : m_series) {
        QAction *a = menu.addAction(s->displayText.isEmpty() ? s->Name() : s->displayText, this,
                                    [s] { s->setVisible(!s->visible); });
        a->setCheckable(true);
        a->setChecked(s->visible);
    }
    menu.exec(globalPos);
}

QChart *GridChartView::chart()
{
    // Callers get a chart that matches the current options; it is built here even while the view
    // is hidden.
    if (!chartBuilt() || m_dirty)
        build();
    return m_renderer->chart();
}

bool GridChartView::chartBuilt() const
{
    return m_renderer && m_renderer->chart();
}

void GridChartView::build()
{
    if (!m_renderer) {
        // The renderer's viewport is watched so that a repaint of the chart counts as a paint of
        // this view.
        m_renderer = createChartRenderer(this);
        if (auto *area = qobject_cast<QAbstractScrollArea *>(m_renderer->view()))
            area->viewport()->installEventFilter(this);
    }
    // Cleared before the data is read, so a change arriving during the build marks the chart dirty
    // again.
    m_dirty = false;

    ChartContent content;
    content.diagram = m_active;
    DataSet *ds = m_source ? m_source->dataSet() : nullptr;
    // A missing or inactive data set gives zero rows. Categories and series values are then empty,
    // but the diagram kind and caption settings still reach the renderer.
    const int rows = ds && ds->active() ? ds->recordCount() : 0;
    const int catField = ds ? ds->fieldIndex(categories.dataBinding.fieldName) : -1;
    for (int r = 0; r < rows; ++r)
        content.categories << (catField >= 0 ? TableViewModel::formatValue(ds->value(r, catField),
                                                                        ds->fieldDefs().at(catField).type, nullptr)
                                          : QString::number(r + 1));
    for (GridChartSeries *s : m_series) {
        if (!s->visible)
            continue;
        ChartContent::Series series;
        series.caption = s->displayText.isEmpty() ? s->Name() : s->displayText;
        const int f = ds ? ds->fieldIndex(s->dataBinding.fieldName) : -1;
        for (int r = 0; r < rows; ++r) {
            const double value = f >= 0 ? ds->value(r, f).toDouble() : 0.0;
            series.values << value;
            series.labels << TableViewModel::formatValue(value, FieldType::Float, nullptr);
        }
        content.series << series;
    }
    // Column and bar share one caption slot in the content, chosen by the active kind; line and
    // area share another the same way.
    content.columnCaptions = m_active == GridChartDiagramKind::Bar ? DiagramBar.Values.CaptionPosition
                                                                : DiagramColumn.Values.CaptionPosition;
    content.pieCaptions = DiagramPie.Values.CaptionPosition;
    content.lineCaptions = m_active == GridChartDiagramKind::Area ? DiagramArea.Values.CaptionPosition
                                                               : DiagramLine.Values.CaptionPosition;
    content.legend = Legend.Position;
    m_renderer->show(content);
    relayout();
}

void GridChartView::relayout()
{
    int top = 0;
    // isVisibleTo checks the tool box relative to this view, so the layout is right even while the
    // view itself is hidden.
    if (m_toolBox && m_toolBox->isVisibleTo(this)) {
        const int h = m_toolBox->sizeHint().height();
        m_toolBox->setGeometry(0, 0, width(), h);
        top = h;
    }
    if (m_renderer)
        m_renderer->view()->setGeometry(0, top, width(), qMax(0, height() - top));
}

void GridChartView::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    ensureToolBox();
    // Catches up on changes that were skipped while the view was hidden.
    if (!chartBuilt() || m_dirty)
        guard([this] { build(); });
}

void GridChartView::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    relayout();
}

void GridChartView::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    notifyPainted();
}

bool GridChartView::eventFilter(QObject *watched, QEvent *event)
{
    // Matches children of the renderer's view, such as the viewport filtered in build.
    if (m_renderer && watched->parent() == m_renderer->view() && event->type() == QEvent::Paint)
        notifyPainted(); // the chart's viewport was painted
    return QFrame::eventFilter(watched, event);
}
