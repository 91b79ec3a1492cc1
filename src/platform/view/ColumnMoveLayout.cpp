/*
 * Disconnects a view from its model's columnsMoved: first Qt's private slot by its name, otherwise
 * every connection of that signal to the view.
 */
#include "ColumnMoveLayout.h"

#include <QAbstractItemView>

bool dropColumnMoveLayout(QAbstractItemView *view)
{
    const QAbstractItemModel *model = view->model();
    // A view without a model has nothing to cut.
    if (!model)
        return false;
    if (QObject::disconnect(model, SIGNAL(columnsMoved(QModelIndex,int,int,QModelIndex,int)), view,
                            SLOT(_q_columnsMoved(QModelIndex,int,int,QModelIndex,int))))
        return true;
    return QObject::disconnect(model, SIGNAL(columnsMoved(QModelIndex,int,int,QModelIndex,int)), view, nullptr);
}
