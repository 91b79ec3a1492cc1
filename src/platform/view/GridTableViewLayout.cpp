// Store and restore of a table view's layout block (see GridLayoutBlock.h).
#include "GridBandedTableView.h"
#include "GridLayoutBlock.h"
#include "GridTableView.h"

#include "DataSet.h"
#include "GridDataController.h"

#include "Error.h"

#include <QBuffer>
#include <QHash>
#include <QIODevice>

using namespace GridLayoutBlock;
namespace {
enum ViewTag { tagTable = 0, tagBanded = 1 };
}

QByteArray GridTableView::storeToBytes(GridStorageOptions options) const
{
    // Only the filter and summary flags are kept. The masked value is written as the second int,
    // and the reader uses it to know whether each column carries summary and filter sections.
    options &= gsoUseFilter | gsoUseSummary;
    GridLayoutBlock::Writer w;
    // A banded view writes its band list ahead of the columns, while a plain table view writes tag
    // 0 and goes straight to the columns.
    const auto *banded = kind() == GridViewKind::BandedTable ? static_cast<const GridBandedTableView *>(this) : nullptr;
    w.putInt(banded ? tagBanded : tagTable);
    w.putInt(options);
    if (banded) {
        w.putInt(banded->bandCount());
        for (int i = 0; i < banded->bandCount(); ++i) {
            w.putText(banded->bands(i)->caption);
            w.putInt(banded->bands(i)->visible ? 1 : 0);
        }
    }
    w.putInt(m_columns.size());
    for (const GridColumn *c : m_columns) {
        w.putText(c->Name());
        w.putText(c->fieldName());
        w.putText(c->caption());
        // The width is clamped to 0..MaxWidth, so a negative width is stored as 0.
        w.putInt(qBound(0, c->width(), GridLayoutBlock::MaxWidth));
        w.putInt(c->visible() ? 1 : 0);
        w.putInt(int(c->properties()));
        w.putInt(c->displayFormatAssigned() ? 1 : 0);
        w.putText(c->DisplayFormat());
        // Group and sort indexes below -1 are stored as -1, the value that means not grouped or
        // not sorted.
        w.putInt(qMax(-1, c->groupIndex()));
        w.putInt(int(c->sortOrder()));
        w.putInt(qMax(-1, c->sortIndex()));
        w.putInt(qBound(0, c->position().bandIndex, GridLayoutBlock::MaxColumns));
        // Four flags are packed into one int: filtering 1, sorting 2, grouping 4, moving 8. A
        // column allowing only sorting and moving stores 10.
        w.putInt((c->Options().filtering ? 1 : 0) | (c->Options().sorting ? 2 : 0) | (c->Options().grouping ? 4 : 0)
                 | (c->Options().moving ? 8 : 0));
        // These sections appear only when the masked options ask for them, so reading depends on
        // the options stored in the block, not on the reader's own options.
        if (options & gsoUseSummary) {
            w.putInt(int(c->summary().footerKind));
            w.putText(c->summary().footerFormat);
            w.putInt(int(c->summary().groupFooterKind));
            w.putText(c->summary().groupFooterFormat);
        }
        if (options & gsoUseFilter) {
            w.putInt(c->filtered() ? 1 : 0);
            w.putInt(c->filterValues().size());
            for (const QVariant &v : c->filterValues())
                w.putVariant(v);
        }
    }
    return w.finish();
}

void GridTableView::StoreToStream(QIODevice &stream, GridStorageOptions options) const
{
    const QByteArray block = storeToBytes(options);
    // A short write raises KvoError carrying the device's error string.
    if (stream.write(block) != block.size())
        throw KvoError(QStringLiteral("Não foi possível gravar o layout da vista: %1").arg(stream.errorString()));
}

void GridTableView::RestoreFromStream(QIODevice &stream, bool createNew, bool deleteOld, GridStorageOptions options)
{
    const qint64 start = stream.pos();
    // The rest of the stream is read because the block's length is known only once payloadOf has
    // examined it; consumed then gives how many of these bytes belong to the block.
    const QByteArray rest = stream.readAll();
    qsizetype consumed = 0;
    GridLayoutBlock::payloadOf(rest, &consumed);
    restoreFromBytes(rest.left(consumed), createNew, deleteOld, options);
    // A random-access device is put back to just past the block, so data stored after it can still
    // be read; a sequential device is left where readAll stopped.
    if (!stream.isSequential())
        stream.seek(start + consumed);
}

void GridTableView::restoreFromBytes(const QByteArray &block, bool createNew, bool deleteOld, GridStorageOptions options)
{
    const LayoutState s = parse(block); // throws before anything changes

    beginUpdate();
    // The destructor pairs endUpdate with beginUpdate even when a step below throws, so the view
    // is never left inside an update.
    struct Bracket
    {
        GridTableView *v;
        ~Bracket() { v->endUpdate(); }
    } bracket{this};

    if (kind() == GridViewKind::BandedTable) {
        auto *banded = static_cast<GridBandedTableView *>(this);
        // Bands are matched by position. A stored band past the view's last band is created only
        // with createNew; otherwise the loop stops and later stored bands are ignored.
        for (int i = 0; i < s.bands.size(); ++i) {
            GridBand *band = banded->bands(i);
            if (!band) {
                if (!createNew)
                    break;
                band = banded->createBand();
            }
            band->caption = s.bands.at(i).caption;
            band->visible = s.bands.at(i).visible;
        }
    }

    QHash<QString, GridColumn *> byName;
    // Only the first unnamed column for each field is indexed; a later one on the same field can't
    // be matched, so it is handled like any column the layout doesn't name.
    QHash<QString, GridColumn *> byField; // unnamed columns
    byName.reserve(m_columns.size());
    for (GridColumn *c : m_columns) {
        if (!c->Name().isEmpty())
            byName.insert(c->Name(), c);
        else if (!byField.contains(c->fieldName()))
            byField.insert(c->fieldName(), c);
    }

    // While the data set's fields are known, a column is never bound to a field it lacks:
    // such a column keeps its binding (a layout saved over other data, with other fields).
    const DataSet *ds = m_controller->dataSet();
    // An inactive or field-less data set gives no field list, and then every field counts as
    // bindable.
    const bool fieldsKnown = ds && ds->active() && ds->fieldCount() > 0;
    auto bindable = [&](const QString &field) { return !fieldsKnown || ds->fieldIndex(field) >= 0; };

    QList<GridColumn *> ordered;
    ordered.reserve(qMax(m_columns.size(), qsizetype(s.columns.size())));
    QSet<GridColumn *> named;
    for (const ColumnState &cs : s.columns) {
        // take removes the match, so each column is matched at most once, and a repeated stored
        // name goes to the not-found branch.
        GridColumn *c = cs.name.isEmpty() ? byField.take(cs.fieldName) : byName.take(cs.name);
        bool created = false;
        if (!c) {
            if (!createNew)
                continue;
            c = new GridColumn(this);
            c->setObjectName(cs.name);
            created = true;
        }
        // Columns in this set are kept; the loop below hides or deletes all the others.
        named.insert(c);
        ordered << c;
        if (bindable(cs.fieldName))
            c->m_fieldName = cs.fieldName;
        c->m_caption = cs.caption;
        c->m_width = cs.width;
        // A column made for a field the data set lacks would only show blank cells.
        c->m_visible = cs.visible && (!created || bindable(cs.fieldName));
        c->m_properties = GridColumn::PropertiesKind(cs.properties);
        c->m_displayFormatAssigned = cs.displayFormatAssigned;
        c->m_displayFormat = cs.displayFormat;
        c->m_groupIndex = cs.groupIndex;
        c->m_sortOrder = GridSortOrder(cs.sortOrder);
        c->m_sortIndex = cs.sortIndex;
        c->m_position.bandIndex = cs.bandIndex;
        c->m_options.filtering = cs.optionBits & 1;
        c->m_options.sorting = cs.optionBits & 2;
        c->m_options.grouping = cs.optionBits & 4;
        c->m_options.moving = cs.optionBits & 8;
        // Summary and filter are applied only when the block holds them and the caller asks for
        // them; otherwise the column keeps its current values.
        if (cs.hasSummary && (options & gsoUseSummary)) {
            c->m_summary.footerKind = GridSummaryKind(cs.footerKind);
            c->m_summary.footerFormat = cs.footerFormat;
            c->m_summary.groupFooterKind = GridSummaryKind(cs.groupFooterKind);
            c->m_summary.groupFooterFormat = cs.groupFooterFormat;
        }
        if (cs.hasFilter && (options & gsoUseFilter)) {
            c->m_filtered = cs.filtered;
            c->m_filterValues = cs.filterValues;
        }
    }
    QList<GridColumn *> removed;
    for (GridColumn *c : m_columns) {
        if (named.contains(c))
            continue;
        // With deleteOld, unmatched columns are destroyed. Without it they are kept after the
        // restored ones, hidden and ungrouped so they play no part in grouping.
        if (deleteOld) {
            removed << c;
            continue;
        }
        c->m_visible = false;
        c->m_groupIndex = -1;
        ordered << c;
    }
    // The list is replaced before the deletes, so m_columns never holds a deleted column.
    m_columns = ordered;
    for (GridColumn *c : removed) {
        c->setParent(nullptr);
        delete c;
    }
    // applyAll runs inside the update bracket, so endUpdate comes after it.
    applyAll();
}
