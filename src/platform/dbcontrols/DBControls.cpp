/*
 * Data-aware widgets that follow a DataSource. DataLink listens to the source's current data set
 * and calls its changed callback on every reset, move, state or value change, and each widget
 * reacts in that callback. DBMemo shows one field's text and writes what is typed back to it.
 * DBNavigator enables and runs the record-moving and editing buttons. DBGrid shows the data set
 * through a table model whose current row follows the data set's cursor. Changes are made only
 * when the data set is a ClientDataSet, and user actions run inside guard.
 */
#include "DBControls.h"

#include "ClientDataSet.h"
#include "Error.h"
#include "ErrorGuard.h"
#include "UiServices.h"

#include <QHeaderView>
#include <QMouseEvent>

// ---------------------------------------------------------------- DataLink

void DataLink::setDataSource(DataSource *source)
{
    // The same source again needs no rebinding and produces no extra changed call.
    if (m_source == source)
        return;
    // The old source's connection is dropped first, so a former source no longer rebinds this
    // link.
    disconnect(m_sourceConnection);
    m_source = source;
    // When the source later switches to another data set, bind() moves the listeners to the new
    // one.
    if (source)
        m_sourceConnection = connect(source, &DataSource::dataSetChanged, this, [this] { bind(); });
    bind();
}

ClientDataSet *DataLink::clientDataSet() const
{
    return qobject_cast<ClientDataSet *>(dataSet());
}

void DataLink::bind()
{
    // Listeners on the previous data set are removed before connecting to the current one, so no
    // signal reaches the link twice.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    auto notify = [this] {
        if (changed)
            changed();
    };
    if (DataSet *ds = dataSet()) {
        // destroyed is included so the widget refreshes when the data set goes away.
        m_connections << connect(ds, &DataSet::dataReset, this, notify)
                      << connect(ds, &DataSet::activeChanged, this, notify)
                      << connect(ds, &DataSet::stateChanged, this, notify)
                      << connect(ds, &DataSet::currentChanged, this, notify)
                      << connect(ds, &DataSet::rowsInserted, this, notify)
                      << connect(ds, &DataSet::rowsRemoved, this, notify)
                      << connect(ds, &DataSet::rowChanged, this, notify)
                      << connect(ds, &DataSet::fieldChanged, this, notify)
                      << connect(ds, &QObject::destroyed, this, notify);
    }
    // changed runs once at the end even with no data set, so an unbound widget clears itself.
    notify();
}

// ---------------------------------------------------------------- DBMemo

DBMemo::DBMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    // Tab moves on to the next control, as in every other field (no tab characters).
    setTabChangesFocus(true);
    // Every data-set notice reloads the text from the current record.
    m_link.changed = [this] { load(); };
    // Each edit writes the text to the field at once, so the first keystroke puts the record into
    // Edit.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { guard([this] { write(); }); });
}

void DBMemo::setDataField(const QString &name)
{
    m_field = name;
    load();
}

void DBMemo::load()
{
    // While write() is storing a value, the data set's notices come back here; reloading then
    // would replace the text being typed.
    if (m_writing)
        return;
    DataSet *ds = m_link.dataSet();
    const int f = ds && ds->active() ? ds->fieldIndex(m_field) : -1;
    const QVariant v = f >= 0 ? ds->recordValue(f) : QVariant();
    const QString text = v.isNull() ? QString() : v.toString();
    // Read-only when the field is missing, the set is inactive or absent, or it is not a
    // ClientDataSet.
    setReadOnly(f < 0 || !m_link.clientDataSet());
    // Equal text is not set again, which leaves the cursor and undo history alone and fires no
    // textChanged.
    if (toPlainText() == text)
        return;
    // m_loading stops the textChanged raised by setPlainText from writing the loaded value
    // straight back.
    m_loading = true;
    setPlainText(text);
    m_loading = false;
}

void DBMemo::write()
{
    if (m_loading)
        return;
    ClientDataSet *ds = m_link.clientDataSet();
    if (!ds || !ds->active() || ds->fieldIndex(m_field) < 0)
        return;
    m_writing = true;
    try {
        if (!ds->editing())
            ds->Edit();
        const QString text = toPlainText();
        // Empty text is stored as null, not as an empty string.
        ds->setFieldByName(m_field, text.isEmpty() ? QVariant() : QVariant(text));
    } catch (...) {
        m_writing = false;
        load();
        throw;
    }
    m_writing = false;
}

// ---------------------------------------------------------------- DBNavigator

DBNavigator::DBNavigator(QWidget *parent) : QWidget(parent)
{
    const struct { const char *name; const char *text; const char *hint; } defs[] = {
        {"nbFirst", "|<", "Primeiro"}, {"nbPrior", "<", "Anterior"},   {"nbNext", ">", "Próximo"},
        {"nbLast", ">|", "Último"},    {"nbInsert", "+", "Incluir"},   {"nbDelete", "-", "Excluir"},
        {"nbEdit", "^", "Alterar"},    {"nbPost", "\u2713", "Gravar"}, {"nbCancel", "x", "Cancelar"},
        {"nbRefresh", "\u21bb", "Atualizar"},
    };
    // The index i is both the button's place in m_buttons and the Button passed to btnClick, so
    // defs must stay in the order of the Button values; 10 is the length of defs.
    for (int i = 0; i < 10; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(defs[i].name));
        b->setText(QString::fromUtf8(defs[i].text));
        b->setToolTip(QString::fromUtf8(defs[i].hint));
        // The buttons take no focus, so a click leaves focus in the control being edited.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this, i] { guard([this, i] { btnClick(Button(i)); }); });
        m_buttons << b;
    }
    m_link.changed = [this] { updateButtons(); };
    resize(240, 25);
}

void DBNavigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int n = int(m_buttons.size());
    for (int i = 0; i < n; ++i) {
        // Integer division shares the width without gaps. Example: width 245 and 10 buttons give
        // button 0 the span 0–24 and button 1 the span 24–49, so widths differ by at most one
        // pixel.
        const int x0 = width() * i / n;
        const int x1 = width() * (i + 1) / n;
        m_buttons[i]->setGeometry(x0, 0, x1 - x0, height());
    }
}

void DBNavigator::updateButtons()
{
    DataSet *ds = m_link.dataSet();
    const bool active = ds && ds->active();
    const bool editing = active && ds->editing();
    // Moving and refreshing are off while a record is in Edit or Insert.
    const bool browse = active && !editing;
    const bool canModify = active && m_link.clientDataSet();
    const bool empty = !active || ds->isEmpty();
    const bool atFirst = empty || ds->recNo() <= 0;
    // recNo is zero-based: with 5 records, recNo 4 is the last.
    const bool atLast = empty || ds->recNo() >= ds->recordCount() - 1;
    m_buttons[nbFirst]->setEnabled(browse && !atFirst);
    m_buttons[nbPrior]->setEnabled(browse && !atFirst);
    m_buttons[nbNext]->setEnabled(browse && !atLast);
    m_buttons[nbLast]->setEnabled(browse && !atLast);
    m_buttons[nbInsert]->setEnabled(canModify && browse);
    m_buttons[nbDelete]->setEnabled(canModify && browse && !empty);
    m_buttons[nbEdit]->setEnabled(canModify && browse && !empty);
    m_buttons[nbPost]->setEnabled(canModify && editing);
    m_buttons[nbCancel]->setEnabled(canModify && editing);
    m_buttons[nbRefresh]->setEnabled(browse);
}

void DBNavigator::btnClick(Button b)
{
    DataSet *ds = m_link.dataSet();
    if (!ds)
        return;
    ClientDataSet *cds = m_link.clientDataSet();
    auto needClient = [&] {
        if (!cds)
            throw KvoError(QStringLiteral("O conjunto de dados não pode ser alterado."));
    };
    switch (b) {
    case nbFirst: ds->first(); break;
    case nbPrior:
        // Prior and Next stop at the ends instead of wrapping around.
        if (ds->recNo() > 0)
            ds->setRecNo(ds->recNo() - 1);
        break;
    case nbNext:
        if (ds->recNo() < ds->recordCount() - 1)
            ds->setRecNo(ds->recNo() + 1);
        break;
    case nbLast:
        if (ds->recordCount() > 0)
            ds->setRecNo(ds->recordCount() - 1);
        break;
    case nbInsert: needClient(); cds->insert(); break;
    case nbDelete:
        needClient();
        // A No answer returns before onClick, so onClick follows only a delete that was carried
        // out.
        if (confirmDelete
            && ui().message(UiServices::Kind::Confirmation, QStringLiteral("Excluir registro?"),
                            UiServices::Buttons::YesNo) != UiServices::Answer::Yes)
            return;
        cds->deleteRecord();
        break;
    case nbEdit: needClient(); cds->Edit(); break;
    case nbPost: needClient(); cds->post(); break;
    case nbCancel: needClient(); cds->cancel(); break;
    case nbRefresh: {
        needClient();
        // Refresh reloads by close and open, so it refuses while changeCount is above zero.
        if (cds->changeCount() > 0)
            throw KvoError(QStringLiteral("Há alterações não gravadas: grave-as ou cancele-as antes de atualizar."));
        const int at = cds->recNo();
        cds->close();
        cds->open();
        // The position is restored and clamped. Example: recNo 7 with 5 rows after reopening lands
        // on 4. At position 0 the cursor stays where open() put it.
        if (at > 0 && cds->recordCount() > 0)
            cds->setRecNo(qMin(at, cds->recordCount() - 1));
        break;
    }
    }
    // onClick runs only after the action returned; a thrown error skips it.
    if (onClick)
        onClick(b);
}

// ---------------------------------------------------------------- DBGrid

class DBGrid::Model : public QAbstractTableModel
{
public:
    explicit Model(DBGrid *grid) : QAbstractTableModel(grid)
    {
        // Every data-set notice resets or repaints the model and then aligns the view with the
        // cursor.
        link.changed = [this] { reset(); };
    }
    DataLink link;
    QList<Column> columns;
    int rows = 0;

    void setColumns(const QList<Column> &list)
    {
        beginResetModel();
        columns = list;
        endResetModel();
    }

    // A row being inserted shows as one more row at the end until it is posted or cancelled.
    bool inserting() const
    {
        DataSet *ds = link.dataSet();
        return ds && ds->active() && ds->state() == DataSet::State::Insert;
    }
    // The list's row of the data set's current record.
    int currentRow() const
    {
        DataSet *ds = link.dataSet();
        if (!ds || !ds->active())
            return -1;
        // During insert, the new record is shown past the last one, at index recordCount.
        return inserting() ? ds->recordCount() : ds->recNo();
    }

    void reset()
    {
        DataSet *ds = link.dataSet();
        // Three records in Insert state give 4 rows.
        const int now = ds && ds->active() ? ds->recordCount() + (inserting() ? 1 : 0) : 0;
        // Only a change in the row count needs a model reset. Otherwise every cell and the
        // vertical header are repainted, since values or the cursor marker may have moved.
        if (now != rows) {
            beginResetModel();
            rows = now;
            endResetModel();
        } else if (rows > 0) {
            emit dataChanged(index(0, 0), index(rows - 1, qMax(0, int(columns.size()) - 1)));
            emit headerDataChanged(Qt::Vertical, 0, rows - 1);
        }
        // The parent is the DBGrid passed to the constructor.
        static_cast<DBGrid *>(QObject::parent())->followCursor();
    }
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : rows; }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(columns.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        DataSet *ds = link.dataSet();
        if (role != Qt::DisplayRole || !ds || !ds->active() || index.row() >= rows)
            return QVariant();
        const int f = ds->fieldIndex(columns.at(index.column()).fieldName);
        if (f < 0)
            return QVariant();
        // The current row shows what is being typed into it.
        const bool current = index.row() == currentRow();
        // Keeps reads within the stored records when the extra insert row is not the current one.
        if (!current && index.row() >= ds->recordCount())
            return QVariant();
        // The current row reads the record buffer, so typed values show before posting; other rows
        // read stored values.
        const QVariant v = current ? ds->recordValue(f) : ds->value(index.row(), f);
        return v.isNull() ? QVariant() : QVariant(v.toString());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        if (orientation == Qt::Horizontal)
            return section < columns.size() ? columns.at(section).title : QString();
        DataSet *ds = link.dataSet();
        // Only the current row gets a marker: "*" while inserting, "I" while editing, a triangle
        // while browsing.
        if (!ds || section != currentRow())
            return QString();
        if (ds->state() == DataSet::State::Insert)
            return QStringLiteral("*");
        if (ds->state() == DataSet::State::Edit)
            return QStringLiteral("I");
        return QStringLiteral("\u25b6");
    }
};

DBGrid::DBGrid(QWidget *parent) : QTableView(parent), m_model(new Model(this))
{
    setModel(m_model);
    // The grid never edits cells in place.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    horizontalHeader()->setVisible(true);
    verticalHeader()->setVisible(true);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // The narrow vertical header holds only the row marker.
    verticalHeader()->setFixedWidth(12);
}

DataSource *DBGrid::dataSource() const { return m_model->link.dataSource(); }
void DBGrid::setDataSource(DataSource *source) { m_model->link.setDataSource(source); }

void DBGrid::setColumns(const QList<Column> &columns)
{
    m_model->setColumns(columns);
    for (int i = 0; i < columns.size(); ++i)
        setColumnWidth(i, columns.at(i).width);
    // followCursor runs again here because it returns early while there are no columns.
    followCursor();
}

QList<DBGrid::Column> DBGrid::columns() const { return m_model->columns; }

void DBGrid::followCursor()
{
    const int row = m_model->currentRow();
    // There is nothing to select without columns or outside the model's rows.
    if (row < 0 || row >= m_model->rows || m_model->columns.isEmpty())
        return;
    // The view is already on that row, so no currentChanged is raised.
    if (currentIndex().row() == row)
        return;
    // m_following tells currentChanged that this move came from the data set, so it is not sent
    // back to it.
    m_following = true;
    // Keeps the column the user was in, or column 0 when there is no current index.
    setCurrentIndex(m_model->index(row, qMax(0, currentIndex().column())));
    m_following = false;
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_following || !current.isValid())
        return;
    DataSet *ds = m_model->link.dataSet();
    // Moving onto the current row or the insert row sends nothing to the data set.
    if (!ds || !ds->active() || current.row() == m_model->currentRow() || current.row() >= ds->recordCount())
        return;
    // Leaving a row being edited posts it; a refused post keeps the grid on that row.
    if (!guard([&] { ds->setRecNo(current.row()); }))
        followCursor();
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    // onDblClick runs inside guard after the default handling.
    if (onDblClick)
        guard(onDblClick);
}
