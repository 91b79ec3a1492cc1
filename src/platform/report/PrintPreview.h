#pragma once

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QWidget>

class GridReport;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QRadioButton;
class QScrollArea;
class QTimer;

// The pages of a report one under the other, each drawn when it comes into sight.
class PreviewPages : public QWidget
{
    Q_OBJECT
public:
    PreviewPages(GridReport &report, QWidget *parent = nullptr);
    // Zoom: 1.0 shows the sheet at its real size on a 96 dpi screen.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    // The report's layout or page count changed.
    void reportChanged();
    // Page number (0-based) at height `y`.
    int pageAt(int y) const;
    int pageTop(int page) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize pageSize() const;
    const QImage &pageImage(int page);

    GridReport &m_report;
    double m_zoom = 1.0;
    QHash<int, QImage> m_cache;
    QList<int> m_cacheOrder;
};

// The page set-up of one preview: paper, orientation, margins.
class PageSetupDialog : public QDialog
{
    Q_OBJECT
public:
    PageSetupDialog(const QPageLayout &layout, QWidget *parent = nullptr);
    QPageLayout pageLayout() const;

private:
    QComboBox *m_paper;
    QRadioButton *m_portrait;
    QRadioButton *m_landscape;
    QDoubleSpinBox *m_margins[4];
};

// The modal print preview of a report: pages drawn as they come into sight while the
// rest of the report is paginated in the background, zoom, page set-up (for this
// preview only), printing through the system's print dialog, saving as PDF. Every dialog
// it opens goes through the UI services.
class PrintPreviewDialog : public QDialog
{
    Q_OBJECT
public:
    PrintPreviewDialog(GridReport &report, QWidget *parent = nullptr);
    GridReport &report() const { return m_report; }

    // The commands of its buttons.
    void printReport();
    void pageSetup();
    void savePdf();
    void zoomIn();
    void zoomOut();

private:
    void paginateSome();
    void updateStatus();

    GridReport &m_report;
    PreviewPages *m_pages;
    QScrollArea *m_scroll;
    QComboBox *m_zoom;
    QLabel *m_status;
    QTimer *m_timer;
};
