// An item view's own reaction to a column move (a layout of every row) left out: through the
// private slot Qt connects, and, should a Qt release rename that slot, through cutting every
// connection of the signal to the view. Either way the view paints the moved columns as a
// view built with them in that order does.
#include "ColumnMoveLayout.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTreeView>
#include <QtTest>

namespace {

// Rows of cells "r<row>c<column>" whose columns move.
class Table : public QAbstractTableModel
{
public:
    explicit Table(QList<int> order) : m_order(std::move(order)) {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 20; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_order.size()); }
    QVariant data(const QModelIndex &i, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("r%1c%2").arg(i.row()).arg(m_order.at(i.column())))
                                       : QVariant();
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        return o == Qt::Horizontal && role == Qt::DisplayRole ? QVariant(QStringLiteral("c%1").arg(m_order.at(section)))
                                                              : QVariant();
    }
    void move(int from, int to)
    {
        beginMoveColumns({}, from, from, {}, to > from ? to + 1 : to);
        m_order.move(from, to);
        endMoveColumns();
    }

private:
    QList<int> m_order;
};

class View : public QTreeView
{
    Q_OBJECT
public:
    int layouts = 0;
    void doItemsLayout() override
    {
        ++layouts;
        QTreeView::doItemsLayout();
    }
public slots:
    // Stands for Qt's reaction under another name.
    void renamedReaction() { scheduleDelayedItemsLayout(); }
};

} // namespace

class TestColumnMoveLayout : public QObject
{
    Q_OBJECT
private slots:
    void movedColumnsPaintAsBuilt_data();
    void movedColumnsPaintAsBuilt();
};

void TestColumnMoveLayout::movedColumnsPaintAsBuilt_data()
{
    QTest::addColumn<QString>("reaction");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("Qt's own slot, kept") << "qt" << false;
    QTest::newRow("Qt's own slot, dropped") << "qt" << true;
    QTest::newRow("renamed slot, dropped") << "renamed" << true;
}

void TestColumnMoveLayout::movedColumnsPaintAsBuilt()
{
    QFETCH(QString, reaction);
    QFETCH(bool, dropped);

    Table moved({0, 1, 2, 3});
    View view;
    view.setModel(&moved);
    if (reaction == QLatin1String("renamed")) {
        QVERIFY(QObject::disconnect(&moved, SIGNAL(columnsMoved(QModelIndex,int,int,QModelIndex,int)), &view,
                                    SLOT(_q_columnsMoved(QModelIndex,int,int,QModelIndex,int))));
        QVERIFY(QObject::connect(&moved, SIGNAL(columnsMoved(QModelIndex,int,int,QModelIndex,int)), &view,
                                 SLOT(renamedReaction())));
    }
    if (dropped)
        QVERIFY(dropColumnMoveLayout(&view));
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();

    view.layouts = 0;
    moved.move(0, 2); // 1 2 0 3
    moved.move(3, 1); // 1 3 2 0
    QCoreApplication::processEvents();
    QCOMPARE(view.layouts > 0, !dropped); // the layout is Qt's reaction, and nothing else's

    Table built({1, 3, 2, 0});
    View other;
    other.setModel(&built);
    other.resize(400, 300);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QCoreApplication::processEvents();
    QCOMPARE(view.viewport()->grab().toImage(), other.viewport()->grab().toImage());
    QCOMPARE(view.header()->grab().toImage(), other.header()->grab().toImage());
}

QTEST_MAIN(TestColumnMoveLayout)
#include "tst_columnmovelayout.moc"
