#pragma once

class QAbstractItemView;

// Leaves out an item view's own reaction to its model's columnsMoved, a layout of every row,
// which a column move (it moves no row) does not need. That reaction is a private slot of
// Qt's, cut by its name; should a Qt release rename it, every connection of that signal to
// the view is cut instead. False when the view had nothing connected to cut.
bool dropColumnMoveLayout(QAbstractItemView *view);
