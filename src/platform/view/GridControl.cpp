/*
 * Hosts grid views under a tree of levels and shows the view of the active top level. Adopted
 * views are kept as entries holding the widget, the view and a destroyed connection. A view leaves
 * from its destructor through leaveGrid and forget, or when its widget is destroyed. Levels point
 * at views and return one only while it is still adopted. Changes to levels, views or options run
 * levelsChanged, which updates table views, rebuilds the detail tabs and lays out the tabs and the
 * active view's site. Paint reports from the control and its views are coalesced into one queued
 * Paint call.
 */
#include "GridControl.h"

#include "ErrorGuard.h"
#include "GridBandedTableView.h"
#include "GridCardView.h"
#include "GridChartView.h"
#include "GridTableView.h"

#include <QTabBar>

// ---------------------------------------------------------------- GridView

QString GridView::Name() const
{
    return widget()->objectName();
}

void GridView::setName(const QString &name)
{
    widget()->setObjectName(name);
}

void GridView::beginUpdate()
{
    // Nested calls only count. Painting of the view's site is turned off by the outermost call
    // only.
    if (m_updateCount++ == 0)
        if (QWidget *s = site())
            s->setUpdatesEnabled(false);
}

void GridView::endUpdate()
{
    // An endUpdate without a matching beginUpdate is ignored, so the count cannot go negative.
    if (m_updateCount == 0)
        return;
    if (--m_updateCount > 0)
        return;
    // updateEnded runs while painting is still off, so a rebuild it triggers is drawn in the
    // single update that follows.
    updateEnded();
    if (QWidget *s = site()) {
        s->setUpdatesEnabled(true);
        s->update();
    }
}

void GridView::notifyPainted()
{
    if (m_grid)
        m_grid->viewPainted();
}

void GridView::leaveGrid()
{
    if (GridControl *grid = m_grid) {
        // Cleared before forget, so a second leaveGrid reached during forget does nothing.
        m_grid = nullptr;
        grid->forget(this);
    }
}

// ---------------------------------------------------------------- GridLevel

GridLevel::GridLevel(GridControl *grid, GridLevel *parent) : QObject(parent ? static_cast<QObject *>(parent) : grid), m_grid(grid), m_parent(parent) {}

::GridView *GridLevel::gridView() const
{
    // A view's widget announces its end from QWidget's destructor, when the view's own part is
    // already gone but the guard still holds it: the grid drops it from its views first.
    if (!m_viewWidget || !m_grid || !m_grid->ViewExists(m_view))
        return nullptr;
    return m_view;
}

void GridLevel::setGridView(::GridView *view)
{
    m_view = view;
    // The widget is kept apart from the view, so gridView can tell once the widget is gone.
    m_viewWidget = view ? view->widget() : nullptr;
    // Setting a view on a level adopts it; adopt does nothing for a view already adopted.
    if (view)
        m_grid->adopt(view);
    m_grid->levelsChanged();
}

void GridLevel::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    m_grid->levelsChanged();
}

GridLevel *GridLevel::add(const QString &name)
{
    // Sub-levels are QObject children of their parent level, while top levels are children of the
    // control.
    auto *level = new GridLevel(m_grid, this);
    level->setObjectName(name);
    m_levels.append(level);
    m_grid->levelsChanged();
    return level;
}

// ---------------------------------------------------------------- GridControl

GridControl::GridControl(QWidget *parent) : QWidget(parent) {}

GridControl::~GridControl()
{
    // Views that outlive the control must not call back into it, so their connections are dropped
    // and their grid pointer cleared.
    for (const ViewEntry &e : m_views) {
        disconnect(e.destroyed);
        e.view->m_grid = nullptr;
    }
    m_views.clear();
}

GridLevel *GridControl::createLevel(const QString &name)
{
    auto *level = new GridLevel(this, nullptr);
    level->setObjectName(name);
    m_levels.append(level);
    levelsChanged();
    return level;
}

QList<GridLevel *> GridControl::visibleTopLevels() const
{
    QList<GridLevel *> out;
    for (GridLevel *l : m_levels)
        if (l->visible())
            out << l;
    return out;
}

GridLevel *GridControl::activeLevel() const
{
    // A stored active level counts only while it is visible and still a top level. Otherwise the
    // first visible top level is active, or none.
    if (m_active && m_active->visible() && m_levels.contains(m_active.data()))
        return m_active;
    const QList<GridLevel *> visible = visibleTopLevels();
    return visible.isEmpty() ? nullptr : visible.first();
}

void GridControl::setActiveLevel(GridLevel *level)
{
    // Only top levels can be made active. Null clears the choice, so the first visible top level
    // becomes active.
    if (level && !m_levels.contains(level))
        return;
    if (m_active == level)
        return;
    m_active = level;
    levelsChanged();
    // Emits the level that is in effect, which differs from the argument when that level is hidden
    // or null.
    emit activeLevelChanged(activeLevel());
}

GridLevel *GridControl::levelOfView(const ::GridView *view) const
{
    if (!view)
        return nullptr;
    // Breadth-first over the level tree with the top levels first; the first level showing this
    // view wins.
    QList<GridLevel *> pending = m_levels;
    while (!pending.isEmpty()) {
        GridLevel *l = pending.takeFirst();
        if (l->gridView() == view)
            return l;
        pending += l->levels();
    }
    return nullptr;
}

void GridControl::setLevelView(GridLevel *level, ::GridView *view)
{
    if (level)
        level->setGridView(view);
}

void GridControl::adopt(::GridView *view)
{
    // Adopting a view that is already adopted does nothing.
    for (const ViewEntry &e : m_views)
        if (e.view == view)
            return;
    QObject *object = view->widget();
    m_views.append({object, view, {}});
    view->m_grid = this;
    if (QWidget *s = view->site()) {
        // The site is moved into the control and hidden until relayout shows it as the active one.
        if (s->parentWidget() != this) {
            s->setParent(this);
        }
        s->hide();
    }
    // Views leave from their destructors; a widget destroyed some other way still leaves here.
    m_views.last().destroyed = connect(object, &QObject::destroyed, this, [this](QObject *gone) {
        // The entry is matched by widget object, since the view's own part may be gone by the time
        // destroyed fires.
        for (int i = 0; i < m_views.size(); ++i)
            if (m_views.at(i).object == gone) {
                m_views.removeAt(i);
                levelsChanged();
                return;
            }
    });
}

void GridControl::forget(::GridView *view)
{
    for (int i = 0; i < m_views.size(); ++i)
        if (m_views.at(i).view == view) {
            // Drops the destroyed connection so that the widget's later destruction does not
            // search the list again.
            disconnect(m_views.at(i).destroyed);
            m_views.removeAt(i);
            levelsChanged();
            return;
        }
}

GridTableView *GridControl::createTableView(const QString &name)
{
    // Each create function builds a view parented to the control and adopts it, but links it to no
    // level; setLevelView does that.
    auto *view = new GridTableView(this);
    view->setObjectName(name);
    adopt(view);
    return view;
}

GridBandedTableView *GridControl::createBandedTableView(const QString &name)
{
    auto *view = new GridBandedTableView(this);
    view->setObjectName(name);
    adopt(view);
    return view;
}

GridChartView *GridControl::createChartView(const QString &name)
{
    auto *view = new GridChartView(this);
    view->setObjectName(name);
    adopt(view);
    return view;
}

GridCardView *GridControl::createCardView(const QString &name)
{
    auto *view = new GridCardView(this);
    view->setObjectName(name);
    adopt(view);
    return view;
}

::GridView *GridControl::views(int index) const
{
    // An index out of range gives null.
    return index >= 0 && index < m_views.size() ? m_views.at(index).view : nullptr;
}

bool GridControl::ViewExists(const ::GridView *view) const
{
    if (!view)
        return false;
    for (const ViewEntry &e : m_views)
        if (e.view == view)
            return true;
    return false;
}

::GridView *GridControl::activeView() const
{
    GridLevel *level = activeLevel();
    return level ? level->gridView() : nullptr;
}

void GridControl::optionsChanged()
{
    levelsChanged();
}

void GridControl::levelsChanged()
{
    // Whether a table view's records have detail rows follows the levels under its own.
    for (const ViewEntry &e : m_views)
        if (auto *table = dynamic_cast<GridTableView *>(e.view))
            table->detailLevelsChanged();
    refreshTabs();
    relayout();
}

void GridControl::refreshTabs()
{
    // Tabs show only when the position option asks for them and at least one top level exists.
    const bool show = RootLevelOptions.DetailTabsPosition != dtpNone && !m_levels.isEmpty();
    if (!show) {
        if (m_tabs) {
            // deleteLater allows this to run from inside the tab bar's own signal. hide takes the
            // bar off screen at once.
            m_tabs->deleteLater();
            m_tabs->hide();
            m_tabs = nullptr;
        }
        return;
    }
    if (!m_tabs) {
        m_tabs = new QTabBar(this);
        m_tabs->setObjectName(QStringLiteral("detailTabs"));
        m_tabs->setDrawBase(true);
        connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) {
            // Ignores currentChanged signals fired by the tab edits below, which would otherwise
            // change the active level.
            if (m_refreshingTabs)
                return;
            const QList<GridLevel *> visible = visibleTopLevels();
            if (i >= 0 && i < visible.size())
                setActiveLevel(visible.at(i));
        });
    }
    m_refreshingTabs = true;
    m_tabs->setShape(RootLevelOptions.DetailTabsPosition == dtpLeft ? QTabBar::RoundedWest : QTabBar::RoundedNorth);
    const QList<GridLevel *> visible = visibleTopLevels();
    // Existing tabs are reused: extra ones are removed from the end, the rest retitled, and
    // missing ones appended.
    while (m_tabs->count() > visible.size())
        m_tabs->removeTab(m_tabs->count() - 1);
    for (int i = 0; i < visible.size(); ++i) {
        GridLevel *l = visible.at(i);
        // The tab text falls back from the level's caption to the view's name, then to the level's
        // name.
        QString text = l->caption;
        if (text.isEmpty() && l->gridView())
            text = l->gridView()->Name();
        if (text.isEmpty())
            text = l->Name();
        if (i < m_tabs->count())
            m_tabs->setTabText(i, text);
        else
            m_tabs->addTab(text);
    }
    // indexOf gives -1 when there is no active level, which clears the current tab.
    m_tabs->setCurrentIndex(int(visible.indexOf(activeLevel())));
    m_tabs->show();
    m_refreshingTabs = false;
}

void GridControl::relayout()
{
    QRect area = rect();
    if (m_tabs) {
        const QSize hint = m_tabs->sizeHint();
        // Tabs on the left take their hinted width down the full height. Otherwise they span the
        // top at their hinted height.
        if (RootLevelOptions.DetailTabsPosition == dtpLeft) {
            m_tabs->setGeometry(0, 0, hint.width(), height());
            area.setLeft(hint.width());
        } else {
            m_tabs->setGeometry(0, 0, width(), hint.height());
            area.setTop(hint.height());
        }
    }
    ::GridView *active = activeView();
    QWidget *activeSite = active ? active->site() : nullptr;
    for (const ViewEntry &e : m_views) {
        QWidget *s = e.view->site();
        // Every site except the active one is hidden; views without a site are skipped.
        if (!s || s == activeSite)
            continue;
        s->hide();
    }
    if (activeSite) {
        activeSite->setGeometry(area);
        activeSite->show();
    }
}

void GridControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void GridControl::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    viewPainted();
}

void GridControl::viewPainted()
{
    // Any number of paints in one pass of the event loop queue only one Paint call.
    if (m_paintPending)
        return;
    m_paintPending = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before Paint runs, so a paint caused by Paint schedules one more call.
        m_paintPending = false;
        guard([this] { Paint(); });
    }, Qt::QueuedConnection);
}
