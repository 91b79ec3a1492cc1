#pragma once

#include "DataSource.h"

#include <QAbstractTableModel>
#include <QList>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QToolButton>
#include <QWidget>

#include <functional>

class ClientDataSet;

// Follows a data source: calls `changed` whenever the data set, its rows, its current row or
// its state change (the data source's "data change"). Shared by the bound controls.
class DataLink : public QObject
{
    Q_OBJECT
public:
    explicit DataLink(QObject *parent = nullptr) : QObject(parent) {}
    DataSource *dataSource() const { return m_source; }
    void setDataSource(DataSource *source);
    DataSet *dataSet() const { return m_source ? m_source->dataSet() : nullptr; }
    ClientDataSet *clientDataSet() const;
    std::function<void()> changed;

private:
    void bind();
    QPointer<DataSource> m_source;
    QMetaObject::Connection m_sourceConnection;
    QList<QMetaObject::Connection> m_connections;
};

// A multi-line edit bound to one field. Typing puts the data set into edit mode and writes
// the text into the field as it changes; another row, a post or a cancel reload it. Tab and
// Shift+Tab move the focus (no tab characters are typed).
class DBMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit DBMemo(QWidget *parent = nullptr);
    DataSource *dataSource() const { return m_link.dataSource(); }
    void setDataSource(DataSource *source) { m_link.setDataSource(source); }
    QString DataField() const { return m_field; }
    void setDataField(const QString &name);

private:
    void load();
    void write();
    DataLink m_link;
    QString m_field;
    bool m_loading = false;
    bool m_writing = false;
};

// A record navigator: ten buttons (first, prior, next, last, insert, delete, edit, post,
// cancel, refresh), enabled after the data set's state. Delete asks first (through the UI
// services). Each click runs inside the error guard; onClick runs after the button's action.
class DBNavigator : public QWidget
{
    Q_OBJECT
public:
    enum Button { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
    explicit DBNavigator(QWidget *parent = nullptr);
    DataSource *dataSource() const { return m_link.dataSource(); }
    void setDataSource(DataSource *source) { m_link.setDataSource(source); }
    bool confirmDelete = true;
    std::function<void(Button)> onClick;
    QToolButton *button(Button b) const { return m_buttons.at(b); }
    // Runs a button's action as its click does (outside the guard: errors are thrown).
    void btnClick(Button b);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateButtons();
    DataLink m_link;
    QList<QToolButton *> m_buttons;
};

// A read-only list of a data set's rows: one row per record, row selection, column titles,
// a row indicator at the left (current row, edit or insert state) and grid lines. The
// selected row follows the data set's current row and moves it.
class DBGrid : public QTableView
{
    Q_OBJECT
public:
    struct Column
    {
        QString fieldName;
        QString title;
        int width = 64;
    };
    explicit DBGrid(QWidget *parent = nullptr);
    DataSource *dataSource() const;
    void setDataSource(DataSource *source);
    void setColumns(const QList<Column> &columns);
    QList<Column> columns() const;
    std::function<void()> onDblClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    class Model;
    void followCursor();
    Model *m_model;
    bool m_following = false;
};
