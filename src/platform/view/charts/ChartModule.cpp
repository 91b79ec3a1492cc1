// The gerlock-charts module: the chart view's diagrams on Qt Charts, loaded the first time
// a chart is built.
#include "ChartRenderer.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsItem>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPointer>
#include <QValueAxis>

namespace {

// Value captions of line and area diagrams, placed around their points (Qt Charts puts
// point labels above the points only).
class CaptionItem : public QGraphicsItem
{
public:
    // The captions item is a child of the chart, so it shares the chart's coordinates and goes
    // away with the chart.
    CaptionItem(QChart *chart, GridChartLineValueCaptionPosition position)
        : QGraphicsItem(chart), m_chart(chart), m_position(position)
    {
        // A high stacking value paints the captions over sibling items of the chart that have
        // lower values.
        setZValue(100);
    }
    void addPoints(QXYSeries *series, const QStringList &labels) { m_series.append({series, labels}); }

    // The box is the plot area widened by 200 pixels on each side and 100 above and below, so
    // captions placed just outside the plot still fall inside the area that gets repainted.
    QRectF boundingRect() const override { return m_chart->plotArea().adjusted(-200, -100, 200, 100); }

    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        // With no caption position the registered points stay unused and nothing is painted.
        if (m_position == ldvcpNone)
            return;
        const QFontMetricsF fm(p->font());
        p->setPen(Qt::black);
        for (const Points &s : m_series) {
            if (!s.series->isVisible())
                continue;
            const QList<QPointF> points = s.series->points();
            // Captions stop at the shorter of the two lists: a series with 5 points and 3 labels
            // gets captions on its first 3 points only.
            for (int i = 0; i < points.size() && i < s.labels.size(); ++i) {
                // Turns the point's data value into a position in the chart, which is also this
                // item's coordinate space.
                const QPointF at = m_chart->mapToPosition(points.at(i), s.series);
                const QString &text = s.labels.at(i);
                const QSizeF size = fm.size(0, text);
                // The text's box is moved off the point by chartCaptionOffset for the chosen
                // position and size, and the text is centred in it.
                p->drawText(QRectF(at + chartCaptionOffset(m_position, size), size), Qt::AlignCenter, text);
            }
        }
    }

private:
    struct Points
    {
        QXYSeries *series;
        QStringList labels;
    };
    QChart *m_chart;
    GridChartLineValueCaptionPosition m_position;
    QList<Points> m_series;
};

// Any position not listed, including cdvcpNone, maps to centred labels; with none, show() hides
// the labels anyway.
QAbstractBarSeries::LabelsPosition barPosition(GridChartColumnValueCaptionPosition p)
{
    switch (p) {
    case cdvcpInsideBase: return QAbstractBarSeries::LabelsInsideBase;
    case cdvcpInsideEnd: return QAbstractBarSeries::LabelsInsideEnd;
    case cdvcpOutsideEnd: return QAbstractBarSeries::LabelsOutsideEnd;
    default: return QAbstractBarSeries::LabelsCenter;
    }
}

class QtChartRenderer final : public ChartRenderer
{
public:
    // The view starts out showing its own empty chart until the first show().
    explicit QtChartRenderer(QWidget *parent) : m_view(new QChartView(parent))
    {
        m_view->setRenderHint(QPainter::Antialiasing);
        m_view->show();
    }
    ~QtChartRenderer() override = default; // the parent widget owns the view, the view its chart

    QWidget *view() const override { return m_view; }
    // Gives null until show() has run, and also once the view has been destroyed, since the
    // QPointer then reads null.
    QChart *chart() const override { return m_view && m_shown ? m_view->chart() : nullptr; }
    void show(const ChartContent &content) override;

private:
    QPointer<QChartView> m_view;
    bool m_shown = false;
};

void QtChartRenderer::show(const ChartContent &content)
{
    // Each call builds a whole new chart; nothing is carried over from the chart shown before.
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);

    // Each call adds its own category and value axes; bars put the categories at the left and the
    // values at the bottom, while columns and lines do the reverse.
    auto addAxes = [&](QAbstractSeries *series, bool horizontal) {
        auto *cat = new QBarCategoryAxis;
        cat->append(content.categories);
        auto *val = new QValueAxis;
        chart->addAxis(cat, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
        chart->addAxis(val, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
        series->attachAxis(cat);
        series->attachAxis(val);
    };

    switch (content.diagram) {
    case GridChartDiagramKind::Column:
    case GridChartDiagramKind::Bar: {
        const bool horizontal = content.diagram == GridChartDiagramKind::Bar;
        // The casts give both branches of the conditional one type.
        QAbstractBarSeries *bars = horizontal ? static_cast<QAbstractBarSeries *>(new QHorizontalBarSeries)
                                              : static_cast<QAbstractBarSeries *>(new QBarSeries);
        for (const ChartContent::Series &s : content.series) {
            auto *set = new QBarSet(s.caption);
            for (double d : s.values)
                set->append(d);
            bars->append(set);
        }
        bars->setLabelsVisible(content.columnCaptions != cdvcpNone);
        bars->setLabelsPosition(barPosition(content.columnCaptions));
        chart->addSeries(bars);
        addAxes(bars, horizontal);
        break;
    }
    case GridChartDiagramKind::Line:
    case GridChartDiagramKind::Area: {
        const bool area = content.diagram == GridChartDiagramKind::Area;
        auto *captions = new CaptionItem(chart, content.lineCaptions);
        for (const ChartContent::Series &s : content.series) {
            auto *line = new QLineSeries;
            line->setName(s.caption);
            // The x value is the value's index, so point i stands over category i.
            for (int i = 0; i < s.values.size(); ++i)
                line->append(i, s.values.at(i));
            QAbstractSeries *shown = line;
            if (area) {
                auto *a = new QAreaSeries(line);
                // The line is reparented so it is deleted along with the area series that draws
                // it.
                line->setParent(a); // an area series does not own its line
                a->setName(s.caption);
                shown = a;
            }
            chart->addSeries(shown);
            addAxes(shown, false);
            // Captions attach to the line even for an area diagram, since the line's points form
            // the area's upper edge.
            captions->addPoints(line, s.labels);
        }
        break;
    }
    case GridChartDiagramKind::Pie: {
        const int n = int(content.series.size());
        for (int i = 0; i < n; ++i) {
            const ChartContent::Series &s = content.series.at(i);
            auto *pie = new QPieSeries;
            pie->setName(s.caption);
            // Slices stop at the shorter of the values and the categories; a missing label gives
            // an empty slice label.
            for (int r = 0; r < s.values.size() && r < content.categories.size(); ++r) {
                QPieSlice *slice = pie->append(content.categories.at(r), s.values.at(r));
                slice->setLabelVisible(content.pieCaptions != pdvcpNone);
                slice->setLabel(s.labels.value(r));
                switch (content.pieCaptions) {
                case pdvcpCenter:
                    slice->setLabelPosition(QPieSlice::LabelInsideHorizontal);
                    break;
                case pdvcpInsideEnd:
                    slice->setLabelPosition(QPieSlice::LabelInsideNormal);
                    break;
                case pdvcpOutsideEnd:
                    slice->setLabelPosition(QPieSlice::LabelOutside);
                    // An arm length of zero sets the label against the slice edge, while 0.15
                    // below draws a short leader line out to it.
                    slice->setLabelArmLengthFactor(0.0);
                    break;
                case pdvcpOutsideEndWithLeaderLines:
                    slice->setLabelPosition(QPieSlice::LabelOutside);
                    slice->setLabelArmLengthFactor(0.15);
                    break;
                case pdvcpNone:
                    break;
                }
            }
            // Pies share the width evenly: with 3 series the centres sit at 1/6, 1/2 and 5/6 of
            // the width, each pie sized 0.8/3, about 0.27.
            pie->setHorizontalPosition((i + 0.5) / n);
            pie->setPieSize(0.8 / qMax(1, n));
            chart->addSeries(pie);
        }
        break;
    }
    }

    QLegend *legend = chart->legend();
    switch (content.legend) {
    case cppNone: legend->hide(); break;
    case cppLeft: legend->setAlignment(Qt::AlignLeft); break;
    case cppTop: legend->setAlignment(Qt::AlignTop); break;
    case cppBottom: legend->setAlignment(Qt::AlignBottom); break;
    // Right and the default both put the legend on the right.
    case cppRight:
    case cppDefault: legend->setAlignment(Qt::AlignRight); break;
    }
    // The view takes the new chart and gives back the one it showed before (at first its
    // own empty chart), which is ours to delete.
    QChart *old = m_view->chart();
    m_view->setChart(chart);
    // From here chart() hands out the new chart.
    m_shown = true;
    delete old;
}

} // namespace

// Exported with C linkage so the module's factory can be looked up by this plain name; it returns
// a new renderer that the caller must delete.
extern "C" Q_DECL_EXPORT ChartRenderer *gerlock_chart_renderer_create(QWidget *parent)
{
    return new QtChartRenderer(parent);
}
