// Proof, on an installed system, that a program in a folder beside lib/gerenciador-lock
// (/usr/bin, /usr/libexec ...) finds and loads the chart module: shows a chart view with
// two rows, as the grid's chart level does, and ends 0 when the chart was built with it.
// Errors go to standard error; no dialog opens. Used by scripts/verifica-pacote.
#include "ClientDataSet.h"
#include "DataSource.h"
#include "GridChartView.h"
#include "UiServices.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {
class ServicosDeErro : public UiServices
{
public:
    QStringList erros;
    Answer message(Kind, const QString &text, Buttons) override
    {
        erros << text;
        return Answer::Ok;
    }
    void showError(const QString &text) override { erros << text; }
    void setBusyCursor(bool) override {}
    void pause(int) override {}
    bool openFile(const QString &) override { return false; }
    QString saveFileName(const QString &, const QString &, const QString &, const QString &) override { return {}; }
    int execDialog(QDialog &) override { return 0; }
    bool chooseColor(QColor &) override { return false; }
    void beep() override {}
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    ServicosDeErro servicos;
    setUi(&servicos);

    ClientDataSet ds;
    RecordData rows;
    rows.fields = {{"Mes", FieldType::String, 3, false}, {"Total", FieldType::Float, 0, false}};
    rows.cells = {QStringLiteral("jan"), 10.0, QStringLiteral("fev"), 20.0};
    ds.setData(rows);
    DataSource source;
    source.setDataSet(&ds);
    GridChartView chart;
    chart.setDataSource(&source);
    chart.categories.dataBinding.fieldName = QStringLiteral("Mes");
    chart.createSeries(QStringLiteral("serieTotal"))->dataBinding.fieldName = QStringLiteral("Total");
    chart.resize(300, 200);
    chart.show();
    QTimer::singleShot(500, &application, &QCoreApplication::quit);
    application.exec();

    for (const QString &e : servicos.erros)
        std::fprintf(stderr, "erro: %s\n", qPrintable(e));
    const bool feito = chart.chartBuilt() && chart.chart() && servicos.erros.isEmpty();
    std::printf("%s: gráfico %s\n", qPrintable(QCoreApplication::applicationFilePath()),
                feito ? "construído pelo módulo gerlock-charts" : "NÃO construído");
    return feito ? 0 : 1;
}
