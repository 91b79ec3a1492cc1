/*
 * Shows each record of a data set as a card in a wrapping icon-mode list. The model's rows are the
 * data set's records. A card's display text is one "header: value" line per visible row
 * definition, and cardText formats each value through the table model's formatting. The delegate
 * sizes a card from the view's card width and its count of visible rows, then paints a bordered
 * box that follows the selection. setDataSource watches the source for a new data set and the data
 * set for resets and inserts; each such change, like adding a row, resets the whole model.
 */
#include "GridCardView.h"

#include "DataSet.h"
#include "DataSource.h"
#include "TableViewModel.h"

#include <QAbstractListModel>
#include <QPainter>
#include <QStyledItemDelegate>

class CardViewModel : public QAbstractListModel
{
public:
    explicit CardViewModel(GridCardView *view) : QAbstractListModel(view), m_view(view) {}

    // An empty begin/end pair makes attached views query rowCount and data again from scratch. It
    // serves every change, since no finer-grained change is passed on.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        const DataSet *ds = m_view->dataSet();
        // There are zero rows when no data set is bound or it is inactive, and for any valid
        // parent, which keeps the list flat.
        return parent.isValid() || !ds || !ds->active() ? 0 : ds->recordCount();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return QVariant();
        QStringList lines;
        for (int r = 0; r < m_view->rowCount(); ++r)
            if (m_view->rows(r)->visible())
                lines << m_view->rows(r)->headerText() + QStringLiteral(": ") + m_view->cardText(index.row(), r);
        return lines.join(QLatin1Char('\n'));
    }

private:
    GridCardView *m_view;
};

namespace {
class CardDelegate : public QStyledItemDelegate
{
public:
    explicit CardDelegate(GridCardView *view) : QStyledItemDelegate(view), m_view(view) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        int lines = 0;
        for (int r = 0; r < m_view->rowCount(); ++r)
            lines += m_view->rows(r)->visible() ? 1 : 0;
        // A card is at least one line tall even when no row is visible. The 12 pixels cover the
        // 3-pixel inset and the 3-pixel text margin at top and bottom. For example, 4 visible rows
        // at a 16-pixel font height give 4*16+12 = 76.
        return QSize(m_view->cardWidth, qMax(1, lines) * option.fontMetrics.height() + 12);
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Cards are inset by 3 pixels, so neighbouring cards show a gap on top of the view's
        // spacing.
        const QRect r = option.rect.adjusted(3, 3, -3, -3);
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(r, selected ? option.palette.color(QPalette::Highlight) : option.palette.color(QPalette::Base));
        p->setPen(option.palette.color(QPalette::Mid));
        // The border rectangle is shrunk by one pixel so its right and bottom edges fall inside r.
        p->drawRect(r.adjusted(0, 0, -1, -1));
        p->setPen(selected ? option.palette.color(QPalette::HighlightedText) : option.palette.color(QPalette::Text));
        p->drawText(r.adjusted(4, 3, -4, -3), Qt::AlignLeft | Qt::AlignTop, index.data().toString());
    }

private:
    GridCardView *m_view;
};
} // namespace

GridCardView::GridCardView(QWidget *parent) : QListView(parent), m_model(new CardViewModel(this))
{
    setModel(m_model);
    setItemDelegate(new CardDelegate(this));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setSpacing(4);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

GridCardView::~GridCardView()
{
    // Detaches from the owning grid control while this object is still whole.
    leaveGrid();
}

DataSource *GridCardView::dataSource() const
{
    return m_source;
}

DataSet *GridCardView::dataSet() const
{
    return m_source ? m_source->dataSet() : nullptr;
}

void GridCardView::setDataSource(DataSource *source)
{
    // Drops every connection from the old source to this view, including the dataSetChanged
    // watcher connected below.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    // Runs now and again each time the source swaps its data set. UniqueConnection keeps repeated
    // runs from wiring the same data set twice.
    auto watch = [this] {
        if (DataSet *ds = dataSet()) {
            connect(ds, &DataSet::dataReset, m_model, &CardViewModel::reset, Qt::UniqueConnection);
            connect(ds, &DataSet::rowsInserted, m_model, &CardViewModel::reset, Qt::UniqueConnection);
        }
        m_model->reset();
    };
    if (source)
        connect(source, &DataSource::dataSetChanged, this, watch);
    watch();
}

GridColumn *GridCardView::createRow()
{
    auto *row = new GridColumn(this);
    m_rows.append(row);
    rowsChanged();
    return row;
}

void GridCardView::rowsChanged()
{
    m_model->reset();
}

QString GridCardView::cardText(int record, int row) const
{
    const DataSet *ds = dataSet();
    // QList::value returns null for a row index out of range, so a bad index gives empty text.
    const GridColumn *c = m_rows.value(row);
    if (!ds || !c || record < 0 || record >= ds->recordCount())
        return QString();
    const int f = ds->fieldIndex(c->fieldName());
    // A row bound to a field the data set lacks shows empty text.
    return f < 0 ? QString() : TableViewModel::formatValue(ds->value(record, f), ds->fieldDefs().at(f).type, c);
}

void GridCardView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    // Reports the paint to the owning grid, which coalesces such reports into one deferred Paint
    // call.
    notifyPainted();
}
