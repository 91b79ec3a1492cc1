// Export benchmarks, each against a baseline measured in the same run:
//   xls    65,536 rows x 18 columns (numbers, dates, text) from a table view to an XLS file,
//          against python3-xlwt writing the same table;
//   csv    1,000,000 rows x 18 columns to CSV, against one buffered write of the same bytes,
//          the medians of 9 runs each (`csv ROWS RUNS` for other sizes);
//   linha  the single-line export of 10,000 masters with 100,000 detail records, then of
//          ten times both.
#include "GridBench.h"

#include "GridControl.h"
#include "RecordingUiServices.h"
#include "TextWriters.h"
#include "ViewExport.h"
#include "ViewWalk.h"
#include "XlsWriter.h"
#include "cxDBGridKVO.h"
#include "cxDBGridPanelKVO.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>

#include <unistd.h>

using namespace gridbench;

namespace {

// The lock list's rows with its batch time as a date and time.
RecordData lockRows(const Pools &p, int n)
{
    RecordData d = rows(p, n);
    d.fields[9] = {"LastBatch", FieldType::DateTime, 0};
    const QDateTime base(QDate(2024, 12, 11), QTime(8, 0));
    for (int i = 0; i < n; ++i)
        d.at(i, 9) = base.addSecs(i % 3600);
    return d;
}

int benchXls(const QString &dir)
{
    const int n = 65536;
    Pools pools;
    ClientDataSet ds;
    ds.setData(lockRows(pools, n));
    Shown shown(ds, false);
    GridColumn *money = shown.view->columns(13);
    money->setProperties(GridColumn::PropertiesKind::Currency);
    money->setDisplayFormatAssigned(true);
    money->setDisplayFormat(QStringLiteral("#,##0.000"));

    std::vector<double> ours;
    for (int k = 0; k < 3; ++k)
        ours.push_back(msOf([&] {
            XlsWriter w(dir + QStringLiteral("/ours.xls"));
            writeView(shown.view.get(), w, true);
        }));

    // the walk alone (what the view costs), for the record
    const double walkMs = msOf([&] {
        const ViewWalk walk(shown.view.get());
        qsizetype cells = 0;
        walk.walk([&](const ViewWalk::Row &row) { cells += row.cells.size(); });
    });

    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(BENCH_DIR "/xlwt_baseline.py"), dir + QStringLiteral("/xlwt.xls"), QString::number(n)});
    if (!py.waitForFinished(600000) || py.exitCode() != 0) {
        std::fprintf(stderr, "xlwt failed: %s\n", py.readAllStandardError().constData());
        return 1;
    }
    const double xlwtMs = py.readAllStandardOutput().trimmed().toDouble() * 1000.0;
    const double oursMs = median(ours);
    std::printf("XLS of %d x 18: ours %.0f ms (walking the view %.0f ms; file %lld bytes), python3-xlwt %.0f ms\n", n,
                oursMs, walkMs, QFileInfo(dir + QStringLiteral("/ours.xls")).size(), xlwtMs);
    std::printf("export_xls: ratio %.3f (goal <= 0.05)\n", oursMs / xlwtMs);
    return 0;
}

// Both sides write over an existing file of the same size, so both pay for freeing the old
// file's blocks: the export writes a new file beside it and renames it over the old one, the
// baseline truncates its file and writes the bytes again. Neither syncs to disk; before each
// timed write both files are synced, untimed, so that neither side runs beside the disk still
// writing out a file. Both sides are also timed to a fresh path, for the record.
int benchCsv(const QString &dir, int n, int runs)
{
    Pools pools;
    ClientDataSet ds;
    ds.setData(lockRows(pools, n));
    Shown shown(ds, false);
    const QString path = dir + QStringLiteral("/ours.csv");
    const QString plainPath = dir + QStringLiteral("/plain.csv");
    const auto export_ = [&] {
        CsvWriter w(path);
        writeView(shown.view.get(), w, false);
    };
    export_(); // the file both sides then write over
    QByteArray bytes;
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        bytes = f.readAll();
    }
    const auto plainWrite = [&] {
        QFile f(plainPath);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush()) {
            std::fprintf(stderr, "plain write failed\n");
            std::exit(1);
        }
        f.close();
    };
    plainWrite();
    const auto settle = [](const QString &file) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            ::fdatasync(f.handle());
    };
    std::vector<double> ours, plain;
    for (int k = 0; k < runs; ++k) {
        settle(path);
        settle(plainPath);
        ours.push_back(msOf(export_));
        settle(path);
        settle(plainPath);
        plain.push_back(msOf(plainWrite));
    }
    // For the record: both sides to a path where no file is, so that neither frees anything.
    std::vector<double> oursFresh, plainFresh;
    for (int k = 0; k < runs; ++k) {
        for (const QString &p : {path, plainPath}) {
            settle(p);
            QFile::remove(p);
        }
        oursFresh.push_back(msOf(export_));
        settle(path);
        plainFresh.push_back(msOf(plainWrite));
    }
    const double walkMs = msOf([&] {
        struct Counting : ViewTextSink
        {
            qsizetype units = 0;
            void textRow(ViewWalk::RowKind, int, const QAnyStringView *cells, qsizetype count) override
            {
                for (qsizetype i = 0; i < count; ++i)
                    units += cells[i].size();
            }
        } counting;
        ViewWalk(shown.view.get()).walkTexts(counting);
    });
    std::printf("CSV of %d x 18: ours %.0f ms (the view's texts alone %.0f ms), one buffered write of the same %lld "
                "bytes %.0f ms\n",
                n, median(ours), walkMs, qlonglong(bytes.size()), median(plain));
    std::printf("to a fresh path (nothing to free): ours %.0f ms, one buffered write %.0f ms, ratio %.2f\n",
                median(oursFresh), median(plainFresh), median(oursFresh) / median(plainFresh));
    std::printf("each run's ratio:");
    for (std::size_t k = 0; k < ours.size(); ++k)
        std::printf(" %.2f", ours[k] / plain[k]);
    std::printf("\n");
    std::printf("export_csv: ratio %.2f (goal <= 2)\n", median(ours) / median(plain));
    return 0;
}

// Masters and details (ten per master) in a grid of two levels; the single-line export run
// from the panel's menu.
double linhaUnicaMs(const QString &dir, int masters)
{
    RecordingUiServices recorder;
    UiServices *before = setUi(&recorder);
    QWidget form;
    auto *grade = new TcxDBGridKVO(&form);
    GridLevel *nivel = grade->createLevel(QStringLiteral("nivel"));
    GridTableView *mestre = grade->createTableView(QStringLiteral("mestre"));
    grade->setLevelView(nivel, mestre);
    RecordData m;
    m.fields = {{"Codigo", FieldType::Integer, 0}, {"Nome", FieldType::String, 40}, {"Saldo", FieldType::Float, 0}};
    for (int i = 0; i < masters; ++i)
        m.cells << i << QStringLiteral("Cliente %1").arg(i) << i * 1.25;
    RecordData d;
    d.fields = {{"Codigo", FieldType::Integer, 0}, {"Item", FieldType::String, 40}, {"Valor", FieldType::Float, 0}};
    for (int i = 0; i < masters * 10; ++i)
        d.cells << (i * 7919) % masters << QStringLiteral("Item %1").arg(i) << i * 0.5;
    ClientDataSet mds, dds;
    mds.setData(m);
    dds.setData(d);
    DataSource mf, df;
    mf.setDataSet(&mds);
    df.setDataSet(&dds);
    mestre->setDataSource(&mf);
    for (const FieldDef &f : m.fields)
        mestre->createColumn()->setFieldName(f.name);
    mestre->dataController()->KeyFieldNames = QStringLiteral("Codigo");
    GridTableView *detalhe = grade->createTableView(QStringLiteral("detalhe"));
    detalhe->setDataSource(&df);
    for (const FieldDef &f : d.fields)
        detalhe->createColumn()->setFieldName(f.name);
    nivel->add(QStringLiteral("nivelDetalhe"))->setGridView(detalhe);
    auto *painel = new TcxDBGridPanelKVO(&form);
    painel->ExpExcelRegistroUnico = true;
    grade->setIdioma(0);
    painel->setcxDBGridKVO(grade);
    painel->setIdioma(0);
    painel->ArqExcelExporta = dir + QStringLiteral("/linha.xls");
    QMenu *menu = painel->findChild<TBitBtn *>(QStringLiteral("fBtnExcel"))->popupMenu();
    const double ms = msOf([&] { menu->actions().at(1)->trigger(); }); // "Exportação em linha única"
    setUi(before);
    if (recorder.openedFiles.size() != 1)
        std::fprintf(stderr, "single-line export did not complete\n");
    return ms;
}

int benchLinhaUnica(const QString &dir)
{
    const double small = linhaUnicaMs(dir, 10000);
    const double large = linhaUnicaMs(dir, 100000);
    std::printf("single-line export: 10,000 masters / 100,000 details %.0f ms; ten times both %.0f ms\n", small, large);
    std::printf("export_linha_unica: ratio %.2f (goal <= 12)\n", large / small);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    start(argc, argv);
    QApplication app(argc, argv);
    const QString what = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("xls");
    QTemporaryDir dir;
    if (what == QLatin1String("csv"))
        return benchCsv(dir.path(), argc > 2 ? atoi(argv[2]) : 1000000, argc > 3 ? atoi(argv[3]) : 9);
    if (what == QLatin1String("linha"))
        return benchLinhaUnica(dir.path());
    return benchXls(dir.path());
}
