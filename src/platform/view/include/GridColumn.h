#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

class GridTableView;

enum class GridSortOrder { None, Ascending, Descending };
enum class GridSummaryKind { None, Sum, Min, Max, Count, Average };

// A column of a table view (or a row of a card view): bound to a field by name; its
// component name is objectName(). Its settings are read by the functions named after
// them and changed by the set...() functions; each change is applied at once (inside the
// view's update bracket, once at the bracket's end), and only as far as it reaches: a
// width, a visibility or a caption changes the header, a binding or a display format the
// column's cells, a grouping, a sorting or a filter the rows.
class GridColumn : public QObject
{
    Q_OBJECT
public:
    // How the column shows and edits its values.
    enum class PropertiesKind { Text, MaskEdit, Currency, Date, CheckBox, Memo };

    // What the user may do with the column.
    struct ColumnOptions
    {
        bool filtering = true;
        bool sorting = true;
        bool grouping = true;
        bool moving = true;
        bool operator==(const ColumnOptions &) const = default;
    };
    // Summaries shown in the view's footer and in group footers.
    struct ColumnSummary
    {
        GridSummaryKind footerKind = GridSummaryKind::None;
        QString footerFormat;       // picture; empty: the column's display format
        GridSummaryKind groupFooterKind = GridSummaryKind::None;
        QString groupFooterFormat;
        bool operator==(const ColumnSummary &) const = default;
    };
    // Banded views: the band the column sits in.
    struct ColumnPosition
    {
        int bandIndex = 0;
    };

    // What a change of a setting reaches.
    enum class Change { Binding, Caption, Width, Visibility, Format, Grouping, Sorting, Filter, Summary, Band, Options };

    explicit GridColumn(QObject *parent = nullptr);

    QString Name() const { return objectName(); }

    const QString &fieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);
    // Empty: the header shows the field name.
    const QString &caption() const { return m_caption; }
    void setCaption(const QString &caption);
    QString headerText() const { return m_caption.isEmpty() ? m_fieldName : m_caption; }
    int width() const { return m_width; }
    void setWidth(int width);
    bool visible() const { return m_visible; }
    void setVisible(bool visible);

    PropertiesKind properties() const { return m_properties; }
    void setProperties(PropertiesKind kind);
    // Picture for numbers, see formatFloat; setting one marks it assigned.
    bool displayFormatAssigned() const { return m_displayFormatAssigned; }
    const QString &DisplayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &format);
    void setDisplayFormatAssigned(bool assigned);

    // Grouping: -1 not grouped, otherwise the level of grouping (0 outermost).
    int groupIndex() const { return m_groupIndex; }
    void setGroupIndex(int index);
    // Sorting: columns with an order sort the rows, in sortIndex order (then column order).
    GridSortOrder sortOrder() const { return m_sortOrder; }
    void setSortOrder(GridSortOrder order);
    int sortIndex() const { return m_sortIndex; }
    void setSortIndex(int index);

    const ColumnOptions &Options() const { return m_options; }
    void setOptions(const ColumnOptions &options);

    const ColumnSummary &summary() const { return m_summary; }
    void setSummary(const ColumnSummary &summary);
    void setFooterSummary(GridSummaryKind kind, const QString &format = QString());
    void setGroupFooterSummary(GridSummaryKind kind, const QString &format = QString());

    const ColumnPosition &position() const { return m_position; }
    void setBandIndex(int band);

    // Column filter: when Filtered, only rows whose value equals one of filterValues are
    // shown (a null value in the list stands for empty values).
    bool filtered() const { return m_filtered; }
    const QVariantList &filterValues() const { return m_filterValues; }
    void setFilterValues(const QVariantList &values);
    void clearFilter();

    // The view the column belongs to, or none.
    GridTableView *gridView() const;
    // Position among the view's columns (-1 without a view).
    int index() const;
    // Moves the column to position `index` among the view's columns.
    void setIndex(int index);

private:
    friend class GridTableView; // keeps grouping and sort places in sequence, restores layouts
    void changed(Change what);

    QString m_fieldName;
    QString m_caption;
    int m_width = 64;
    bool m_visible = true;
    PropertiesKind m_properties = PropertiesKind::Text;
    bool m_displayFormatAssigned = false;
    QString m_displayFormat;
    int m_groupIndex = -1;
    GridSortOrder m_sortOrder = GridSortOrder::None;
    int m_sortIndex = -1;
    ColumnOptions m_options;
    ColumnSummary m_summary;
    ColumnPosition m_position;
    bool m_filtered = false;
    QVariantList m_filterValues;
};
