// The command panel's grouping, expansion and chart commands, driven by clicks on the
// panel's buttons in a shown host form: the grouping-button state, the groups step, the
// row-by-row pass (confirmation, progress texts, cancel by a click on the strip, every way
// out), the chart command and its series filter.
#include "ClientDataSet.h"
#include "DataSource.h"
#include "Error.h"
#include "GridBandedTableView.h"
#include "GridCardView.h"
#include "GridChartView.h"
#include "GridColumn.h"
#include "GridControl.h"
#include "GridDataController.h"
#include "GridTableView.h"
#include "ComandosPainel.h"
#include "PainelTeste.h"
#include "RecordingUiServices.h"
#include "cxDBGridKVO.h"
#include "cxDBGridPanelKVO.h"
#include "prxVestra.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

using Answer = UiServices::Answer;

namespace {

const QString kGradePt = QStringLiteral("Grade não associada!");
const QString kGraficoPt = QStringLiteral("Gráfico não associado!");
const QString kConfirmaPt = QStringLiteral("Esta operação pode ser demorada!\nDeseja Prosseguir?");
const QString kConfirmaEs = QStringLiteral("¡Esta operación puede ser demorada!\n¿Desea proseguir?");

// Which view the grid shows when a command runs.
enum class Vista { Tabela, Bandas, Grafico, Cartoes };

// A host form: a grid whose first level shows `linhas` sessions (Id, Host, Login) with a
// detail level of their locks (every session but each fifth holds two), a second level
// with a chart view, and the command panel under the grid.
struct Cena
{
    QWidget form;
    ClientDataSet sessoes;
    ClientDataSet bloqueios;
    DataSource fonteSessoes;
    DataSource fonteBloqueios;
    TcxDBGridKVO *grid = nullptr;
    GridLevel *nivel = nullptr;
    GridTableView *view = nullptr; // the sessions, in a plain or a banded view
    GridLevel *nivelGrafico = nullptr;
    GridChartView *grafico = nullptr;
    TcxDBGridPanelKVO *painel = nullptr;

    explicit Cena(int linhas, Vista vista = Vista::Tabela, int idioma = 1)
    {
        RecordData s;
        s.fields = {{"Id", FieldType::Integer, 0}, {"Host", FieldType::String, 20}, {"Login", FieldType::String, 20}};
        RecordData b;
        b.fields = {{"SessionId", FieldType::Integer, 0}, {"Objeto", FieldType::String, 20}};
        for (int i = 0; i < linhas; ++i) {
            s.cells << i + 1 << QStringLiteral("pc-%1").arg(i % 3) << QStringLiteral("user%1").arg(i % 2);
            if (i % 5 != 4)
                b.cells << i + 1 << QStringLiteral("conta") << i + 1 << QStringLiteral("banco");
        }
        sessoes.setData(s);
        bloqueios.setData(b);
        fonteSessoes.setDataSet(&sessoes);
        fonteBloqueios.setDataSet(&bloqueios);

        form.resize(640, 480);
        grid = new TcxDBGridKVO(&form);
        grid->setObjectName(QStringLiteral("grdSessoes"));
        grid->setGeometry(0, 0, 640, 420);
        grid->setIdioma(idioma);
        nivel = grid->createLevel(QStringLiteral("nivelSessoes"));
        if (vista == Vista::Bandas) {
            auto *banded = grid->createBandedTableView(QStringLiteral("sessoesBandas"));
            banded->createBand()->caption = QStringLiteral("Sessão");
            view = banded;
        } else {
            view = grid->createTableView(QStringLiteral("sessoes"));
        }
        nivel->setGridView(view);
        view->beginUpdate();
        for (const char *campo : {"Id", "Host", "Login"}) {
            GridColumn *c = view->createColumn();
            c->setObjectName(QStringLiteral("col") + QLatin1String(campo));
            c->setFieldName(QLatin1String(campo));
        }
        view->endUpdate();
        view->setDataSource(&fonteSessoes);
        GridTableView *detalhe = grid->createTableView(QStringLiteral("bloqueios"));
        detalhe->setDataSource(&fonteBloqueios);
        detalhe->createColumn()->setFieldName(QStringLiteral("Objeto"));
        view->dataController()->KeyFieldNames = QStringLiteral("Id");
        detalhe->dataController()->detailKeyFieldNames = QStringLiteral("SessionId");
        nivel->add(QStringLiteral("nivelBloqueios"))->setGridView(detalhe);

        nivelGrafico = grid->createLevel(QStringLiteral("nivelGrafico"));
        grafico = grid->createChartView(QStringLiteral("graficoSessoes"));
        nivelGrafico->setGridView(grafico);
        if (vista == Vista::Grafico)
            grid->setActiveLevel(nivelGrafico);
        if (vista == Vista::Cartoes) {
            GridLevel *nivelCartoes = grid->createLevel(QStringLiteral("nivelCartoes"));
            nivelCartoes->setGridView(grid->createCardView(QStringLiteral("cartoes")));
            grid->setActiveLevel(nivelCartoes);
        }

        painel = new TcxDBGridPanelKVO(&form);
        painel->setGeometry(11, 430, 310, 33);
        painel->setcxDBGridKVO(grid);
    }

    bool mostra()
    {
        form.show();
        return QTest::qWaitForWindowExposed(&form);
    }
    GridColumn *col(const char *campo) const { return view->columnByFieldName(QLatin1String(campo)); }
    GridDataController *dc() const { return view->dataController(); }

    // One mark per presented row: '+' expanded, '-' not; a group row in brackets.
    QString estado() const
    {
        QString out;
        for (int i = 0; i < view->rowCountShown(); ++i) {
            const QChar mark = view->rowExpanded(i) ? u'+' : u'-';
            out += view->rowIsGroup(i) ? QStringLiteral("[") + mark + QStringLiteral("]") : QString(mark);
        }
        return out;
    }
    // The marks of a view of `n` session rows whose expandable rows in [from, to) are open.
    static QString marcas(int n, int from, int to)
    {
        QString out;
        for (int i = 0; i < n; ++i)
            out += (i % 5 != 4 && i >= from && i < to) ? u'+' : u'-';
        return out;
    }
    void expandeTodas()
    {
        for (int i = 0; i < view->rowCountShown(); ++i)
            view->expandRow(i, true);
    }
};

// The row number in a progress text ("Ação 12 de 59" -> 12), -1 for another text.
int linhaDoTexto(const QString &texto)
{
    const QStringList partes = texto.split(u' ');
    bool ok = false;
    const int n = partes.size() == 4 ? partes.at(1).toInt(&ok) : -1;
    return ok ? n : -1;
}

// Watches a command while it runs: a timer that fires whenever the window's events run
// records each new text of the message strip, whether the view's update was open then, and
// may act once (a click, a key) as a user would, at the first text seen of a given row or a
// later one. It records the strip's text at each row the view opens or closes (the rows of
// an ungrouped view), and counts the paints of the view's rows. With `lento`, each row that
// opens or closes takes a few milliseconds, as rows do whose details come from a server.
class Observador : public QObject
{
public:
    explicit Observador(Cena &c, bool lento = false) : m_cena(c)
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { olha(); });
        c.view->viewport()->installEventFilter(this);
        auto muda = [this, lento](const QModelIndex &index) {
            mudancas << qMakePair(index.row(), faixa(m_cena.painel)->text());
            if (lento)
                QThread::usleep(1500);
        };
        QObject::connect(c.view, &QTreeView::expanded, this, muda);
        QObject::connect(c.view, &QTreeView::collapsed, this, muda);
        m_timer.start();
    }
    ~Observador() override
    {
        if (m_cena.view)
            m_cena.view->viewport()->removeEventFilter(this);
    }

    QStringList textos;
    bool semprePendente = true; // the view's update was open at every text
    bool faixaVisivel = false;  // the strip was seen at all
    int pinturas = 0;           // paints of the rows while the strip showed
    QList<QPair<int, QString>> mudancas; // each row opened or closed, with the strip's text then
    int aPartirDe = -1;         // `acao` runs (once) at the first text seen of this row or a later one
    std::function<void()> acao;
    QString textoNaAcao;        // the strip's text when `acao` ran

    // The rows opened or closed since `acao` ran.
    int mudancasDepoisDaAcao() const { return int(mudancas.size()) - m_mudancasNaAcao; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && faixa(m_cena.painel)->isVisible())
            ++pinturas;
        return QObject::eventFilter(watched, event);
    }

private:
    void olha()
    {
        TPanelMsg *faixa = ::faixa(m_cena.painel);
        if (!faixa->isVisible())
            return;
        faixaVisivel = true;
        const QString t = faixa->text();
        if (textos.isEmpty() || textos.last() != t) {
            textos << t;
            semprePendente = semprePendente && m_cena.view->isUpdating();
        }
        if (acao && linhaDoTexto(t) >= aPartirDe) {
            auto a = std::move(acao);
            acao = nullptr;
            textoNaAcao = t;
            m_mudancasNaAcao = int(mudancas.size());
            a();
        }
    }

    Cena &m_cena;
    int m_mudancasNaAcao = 0;
    QTimer m_timer;
};

QStringList progresso(const QString &acao, int from, int to, int ultimo)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QStringLiteral("%1 %2 de %3").arg(acao).arg(i).arg(ultimo);
    return out;
}

// The texts seen while the window's events ran are a sample of `todos` in their order,
// the first and the last of them included ("" when so, else what is wrong).
QString amostraDe(const QStringList &vistos, const QStringList &todos)
{
    if (todos.isEmpty())
        return vistos.isEmpty() ? QString() : QStringLiteral("texts seen: ") + vistos.join(u'|');
    if (vistos.isEmpty() || vistos.first() != todos.first() || vistos.last() != todos.last())
        return QStringLiteral("first or last text not seen: ") + vistos.join(u'|');
    qsizetype j = 0;
    for (const QString &v : vistos) {
        while (j < todos.size() && todos.at(j) != v)
            ++j;
        if (j == todos.size())
            return QStringLiteral("out of order or foreign: ") + v;
        ++j;
    }
    return {};
}

// Confirmation dialogs fail: the error path of the pass.
class UiQueFalha : public RecordingUiServices
{
public:
    Answer message(Kind kind, const QString &text, Buttons buttons) override
    {
        RecordingUiServices::message(kind, text, buttons);
        if (buttons == Buttons::YesNo)
            throw KvoError(QStringLiteral("janela de confirmação indisponível"));
        return Answer::Ok;
    }
};

} // namespace

class TestAgrupamento : public QObject
{
    Q_OBJECT
private slots:
    void init() { TecnologiaPadrao.clear(); RemoteServerPadrao.clear(); ConexaoSCPadrao.clear(); }

    // ------------------------------------------------------------ button state

    void estadoDosBotoes_data()
    {
        QTest::addColumn<int>("vista");
        QTest::addColumn<bool>("caixa");     // group-by box shown
        QTest::addColumn<bool>("agrupada");  // one column grouped
        QTest::addColumn<bool>("automatico");
        QTest::addColumn<bool>("antes");     // the buttons' state before
        QTest::addColumn<bool>("esperado");
        QTest::addColumn<bool>("viewAgrupada");
        const int t = int(Vista::Tabela), b = int(Vista::Bandas), g = int(Vista::Grafico), c = int(Vista::Cartoes);
        QTest::newRow("table, nothing") << t << false << false << true << true << false << false;
        QTest::newRow("table, box") << t << true << false << true << false << true << false;
        QTest::newRow("table, grouped") << t << false << true << true << false << true << true;
        QTest::newRow("banded, nothing") << b << false << false << true << true << false << false;
        QTest::newRow("banded, box") << b << true << false << true << false << true << false;
        QTest::newRow("banded, grouped") << b << false << true << true << false << true << true;
        QTest::newRow("chart") << g << false << false << true << false << true << false;
        QTest::newRow("cards") << c << false << false << true << false << true << false;
        QTest::newRow("off, stays on") << t << false << false << false << true << true << false;
        QTest::newRow("off, stays off") << t << true << true << false << false << false << true;
    }

    void estadoDosBotoes()
    {
        QFETCH(int, vista);
        QFETCH(bool, caixa);
        QFETCH(bool, agrupada);
        QFETCH(bool, automatico);
        QFETCH(bool, antes);
        QFETCH(bool, esperado);
        QFETCH(bool, viewAgrupada);
        ScopedUi ui;
        Cena c(6, Vista(vista));
        c.view->OptionsView.GroupByBox = caixa;
        c.view->optionsChanged();
        if (agrupada)
            c.view->groupBy(c.col("Host"));
        c.painel->HabilitarBotoesAgrupamentoAutomatico = automatico;
        // by the host
        c.painel->setEnableAgrupa(antes);
        c.painel->setEnableDesagrupa(antes);
        c.painel->AjustaOpcoesAgrupamento();
        QCOMPARE(c.painel->EnableAgrupa(), esperado);
        QCOMPARE(c.painel->EnableDesagrupa(), esperado);
        // at association
        c.painel->setEnableAgrupa(antes);
        c.painel->setEnableDesagrupa(antes);
        c.painel->setcxDBGridKVO(c.grid);
        QCOMPARE(c.painel->EnableAgrupa(), esperado);
        QCOMPARE(c.painel->EnableDesagrupa(), esperado);
        // at the first pointer movement over the panel (not at later ones)
        c.painel->setEnableAgrupa(antes);
        c.painel->setEnableDesagrupa(antes);
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), botao(c.painel, "fBtnHTML")->mapToGlobal(QPointF(3, 3)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(botao(c.painel, "fBtnHTML"), &move);
        QCOMPARE(c.painel->EnableAgrupa(), esperado);
        QCOMPARE(c.painel->EnableDesagrupa(), esperado);

        QCOMPARE(ComandosAgrupamento::ViewAgrupada(c.grid->activeView()), viewAgrupada);
        QVERIFY(!ComandosAgrupamento::ViewAgrupada(nullptr));
        QVERIFY(ui->messages.isEmpty());
    }

    // ------------------------------------------------------------ groups step

    void passoDosGrupos_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<bool>("expandir");
        QTest::addColumn<QString>("grupos"); // each group open (+) or closed (-): the three hosts, then their logins
        QTest::addColumn<int>("mestres");    // masters open (48 of the 60 have details)
        QTest::addColumn<int>("ultimo");     // last row of the pass; -1: no pass
        QTest::addColumn<bool>("confirma");
        // 60 sessions under two levels of groups: 3 hosts, each with 2 logins
        QTest::newRow("groups, expand") << int(teGrupo) << true << "+++++++++" << 0 << -1 << false;
        QTest::newRow("groups, collapse") << int(teGrupo) << false << "---------" << 48 << -1 << false;
        // groups first, then the rows that the groups step left shown
        QTest::newRow("both, expand") << int(teTodos) << true << "+++++++++" << 48 << 68 << true;
        QTest::newRow("both, collapse") << int(teTodos) << false << "---------" << 48 << 2 << false;
        // rows alone: the rows are addressed by index, so the first host opens whole and
        // the rows it brings in take the places of the other two
        QTest::newRow("rows, expand") << int(teMasterDetail) << true << "+--++----" << 16 << 2 << false;
        QTest::newRow("rows, collapse") << int(teMasterDetail) << false << "---------" << 0 << 68 << true;
    }

    void passoDosGrupos()
    {
        QFETCH(int, tipo);
        QFETCH(bool, expandir);
        QFETCH(QString, grupos);
        QFETCH(int, mestres);
        QFETCH(int, ultimo);
        QFETCH(bool, confirma);
        ScopedUi ui;
        Cena c(60);
        QVERIFY(c.mostra());
        c.view->groupBy(c.col("Host"));
        c.view->groupBy(c.col("Login"));
        QCOMPARE(c.dc()->groupCount(), 9);
        // start from the opposite: groups and masters all open to collapse, all closed to expand
        if (!expandir) {
            c.dc()->fullExpand();
            c.expandeTodas();
        }
        QCOMPARE(c.view->rowCountShown(), expandir ? 3 : 69);
        c.painel->TipoAgrupaExpande = gTipoExpansao(tipo);
        Observador obs(c);
        QTest::mouseClick(expandir ? botao(c.painel, "fBtnDesagrupa") : botao(c.painel, "fBtnAgrupa"), Qt::LeftButton);

        QString marcas;
        for (int g = 0; g < c.dc()->groupCount(); ++g)
            marcas += c.dc()->groupExpanded(g) ? u'+' : u'-';
        QCOMPARE(marcas, grupos);
        int abertos = 0;
        for (int pos = 0; pos < c.dc()->recordCount(); ++pos)
            abertos += c.dc()->masterExpanded(pos) ? 1 : 0;
        QCOMPARE(abertos, mestres);
        QCOMPARE(ui->messageTexts(), confirma ? QStringList{kConfirmaPt} : QStringList());
        if (ultimo < 0) {
            QVERIFY(!obs.faixaVisivel);
            QVERIFY(obs.textos.isEmpty());
        } else {
            QCOMPARE(amostraDe(obs.textos, progresso(QStringLiteral("Ação"), 0, ultimo, ultimo)), QString());
        }
        QVERIFY(faixa(c.painel)->isHidden());
        QVERIFY(!c.view->isUpdating());
        QVERIFY(ui->errors.isEmpty());
    }

    // ------------------------------------------------------------ the row-by-row pass

    void passagem_data()
    {
        QTest::addColumn<int>("linhas");
        QTest::addColumn<int>("idioma");
        QTest::addColumn<bool>("expandir");
        QTest::addColumn<QString>("antes");  // the state before: "", "all", or rows 3 and 7 open ("3,7")
        QTest::addColumn<QList<int>>("respostas");
        QTest::addColumn<QString>("confirmacao"); // empty: not asked
        QTest::addColumn<bool>("passa");
        // 51 rows run without asking, from 52 on the pass asks first
        QTest::newRow("51, expand") << 51 << 1 << true << "3,7" << QList<int>{} << "" << true;
        QTest::newRow("52, Yes") << 52 << 1 << true << "3,7" << QList<int>{int(Answer::Yes)} << kConfirmaPt << true;
        QTest::newRow("52, No") << 52 << 1 << true << "3,7" << QList<int>{int(Answer::No)} << kConfirmaPt << false;
        QTest::newRow("52, Spanish, Yes") << 52 << 2 << true << "" << QList<int>{int(Answer::Yes)} << kConfirmaEs << true;
        QTest::newRow("52, Spanish, No") << 52 << 2 << false << "all" << QList<int>{int(Answer::No)} << kConfirmaEs << false;
        QTest::newRow("51, collapse") << 51 << 1 << false << "3,7" << QList<int>{} << "" << true;
        QTest::newRow("60, collapse, Yes") << 60 << 1 << false << "all" << QList<int>{int(Answer::Yes)} << kConfirmaPt << true;
        QTest::newRow("60, collapse, No") << 60 << 1 << false << "3,7" << QList<int>{int(Answer::No)} << kConfirmaPt << false;
        // nothing to change: the texts still run
        QTest::newRow("all open, expand") << 20 << 1 << true << "all" << QList<int>{} << "" << true;
        QTest::newRow("all closed, collapse") << 20 << 2 << false << "" << QList<int>{} << "" << true;
    }

    void passagem()
    {
        QFETCH(int, linhas);
        QFETCH(int, idioma);
        QFETCH(bool, expandir);
        QFETCH(QString, antes);
        QFETCH(QList<int>, respostas);
        QFETCH(QString, confirmacao);
        QFETCH(bool, passa);
        ScopedUi ui;
        for (int r : respostas)
            ui->confirmAnswers << Answer(r);
        Cena c(linhas, Vista::Tabela, idioma);
        QVERIFY(c.mostra());
        if (antes == "all") {
            c.expandeTodas();
        } else if (antes == "3,7") {
            c.view->expandRow(3, true);
            c.view->expandRow(7, true);
        }
        const QString inicial = c.estado();
        c.painel->TipoAgrupaExpande = teMasterDetail;
        QSignalSpy abertos(c.view, &QTreeView::expanded);
        QSignalSpy fechados(c.view, &QTreeView::collapsed);
        Observador obs(c);
        QTest::mouseClick(expandir ? botao(c.painel, "fBtnDesagrupa") : botao(c.painel, "fBtnAgrupa"), Qt::LeftButton);

        QCOMPARE(ui->messageTexts(), confirmacao.isEmpty() ? QStringList() : QStringList{confirmacao});
        if (!confirmacao.isEmpty()) {
            QCOMPARE(ui->messages.first().kind, UiServices::Kind::Confirmation);
            QCOMPARE(ui->messages.first().buttons, UiServices::Buttons::YesNo);
        }
        const QString esperado = !passa ? inicial : expandir ? Cena::marcas(linhas, 0, linhas) : Cena::marcas(linhas, 0, 0);
        QCOMPARE(c.estado(), esperado);
        // only the rows whose state differs were touched
        int mudaram = 0;
        for (int i = 0; i < linhas; ++i)
            mudaram += inicial.at(i) != esperado.at(i) ? 1 : 0;
        QCOMPARE(int(abertos.count()), expandir ? mudaram : 0);
        QCOMPARE(int(fechados.count()), expandir ? 0 : mudaram);
        // the texts in their order, from the first row's to the last row's, while the view's
        // update stayed open and its rows unpainted; each row opened or closed under its own text
        const QString acao = idioma == 2 ? QStringLiteral("Acción") : QStringLiteral("Ação");
        QCOMPARE(amostraDe(obs.textos, passa ? progresso(acao, 0, linhas - 1, linhas - 1) : QStringList()), QString());
        QCOMPARE(int(obs.mudancas.size()), mudaram);
        for (const auto &[linha, texto] : std::as_const(obs.mudancas))
            QCOMPARE(texto, progresso(acao, linha, linha, linhas - 1).first());
        QVERIFY(obs.semprePendente);
        QCOMPARE(obs.pinturas, 0);
        // on the way out: the strip hidden and empty, the update ended
        QVERIFY(faixa(c.painel)->isHidden());
        QVERIFY(faixa(c.painel)->text().isEmpty());
        QVERIFY(!c.view->isUpdating());
        QVERIFY(ui->errors.isEmpty());
    }

    void cancelamento_data()
    {
        QTest::addColumn<int>("idioma");
        QTest::addColumn<bool>("expandir");
        QTest::addColumn<int>("linha"); // the strip is clicked at the first text seen of this row or a later one
        QTest::newRow("expand, at row 10") << 1 << true << 10;
        QTest::newRow("expand, at the first row") << 1 << true << 0;
        QTest::newRow("collapse, at row 23") << 1 << false << 23;
        QTest::newRow("Spanish, collapse, at row 5") << 2 << false << 5;
        QTest::newRow("expand, at the last row") << 1 << true << 59;
    }

    void cancelamento()
    {
        QFETCH(int, idioma);
        QFETCH(bool, expandir);
        QFETCH(int, linha);
        ScopedUi ui;
        Cena c(60, Vista::Tabela, idioma);
        QVERIFY(c.mostra());
        if (!expandir)
            c.expandeTodas();
        c.painel->TipoAgrupaExpande = teMasterDetail;
        const QString acao = idioma == 2 ? QStringLiteral("Acción") : QStringLiteral("Ação");
        Observador obs(c, true);
        obs.aPartirDe = linha;
        obs.acao = [&c] { QTest::mouseClick(faixa(c.painel), Qt::LeftButton); };
        QTest::mouseClick(expandir ? botao(c.painel, "fBtnDesagrupa") : botao(c.painel, "fBtnAgrupa"), Qt::LeftButton);

        QVERIFY(!obs.acao); // the click was made
        // the rows take long enough for the window's events to run within a row of the one asked
        const int clicada = linhaDoTexto(obs.textoNaAcao);
        QVERIFY2(clicada == linha || clicada == linha + 1, qPrintable(obs.textoNaAcao));
        // the row in hand at the click is done, the ones after it are left as they were
        QCOMPARE(c.estado(), expandir ? Cena::marcas(60, 0, clicada + 1) : Cena::marcas(60, clicada + 1, 60));
        QCOMPARE(amostraDe(obs.textos, progresso(acao, 0, clicada, 59)), QString());
        const bool temDetalhes = clicada % 5 != 4;
        QCOMPARE(obs.mudancasDepoisDaAcao(), temDetalhes ? 1 : 0);
        if (temDetalhes)
            QCOMPARE(obs.mudancas.last(), qMakePair(clicada, obs.textoNaAcao));
        QVERIFY(faixa(c.painel)->isHidden());
        QVERIFY(!c.view->isUpdating());
        QCOMPARE(ui->messageTexts(), QStringList{idioma == 2 ? kConfirmaEs : kConfirmaPt}); // silent stop
        QVERIFY(ui->errors.isEmpty());
        // the next pass starts afresh
        ui->clear();
        const QString meio = c.estado();
        Observador depois(c);
        QTest::mouseClick(expandir ? botao(c.painel, "fBtnDesagrupa") : botao(c.painel, "fBtnAgrupa"), Qt::LeftButton);
        QCOMPARE(amostraDe(depois.textos, progresso(acao, 0, 59, 59)), QString());
        const QString fim = c.estado();
        int restantes = 0; // the rows the first pass left to do
        for (int i = 0; i < 60; ++i)
            restantes += meio.at(i) != fim.at(i) ? 1 : 0;
        QCOMPARE(int(depois.mudancas.size()), restantes);
        QCOMPARE(c.estado(), expandir ? Cena::marcas(60, 0, 60) : Cena::marcas(60, 0, 0));
    }

    // During the pass the window's events run, but no other command of the panel starts:
    // not the chart button by a click on it, not the pass again by a key on its button.
    void nadaMaisComecaDuranteAPassagem()
    {
        ScopedUi ui;
        Cena c(30);
        QVERIFY(c.mostra());
        c.painel->TipoAgrupaExpande = teMasterDetail;
        botao(c.painel, "fBtnDesagrupa")->setFocus();
        Observador obs(c, true);
        obs.aPartirDe = 4;
        obs.acao = [&c] {
            QTest::mouseClick(botao(c.painel, "fBtnGrafico"), Qt::LeftButton);
            QTest::keyClick(botao(c.painel, "fBtnDesagrupa"), Qt::Key_Space);
            QTest::keyClick(botao(c.painel, "fBtnAgrupa"), Qt::Key_Space);
        };
        QTest::mouseClick(botao(c.painel, "fBtnDesagrupa"), Qt::LeftButton);
        QVERIFY(!obs.acao);
        QVERIFY2(linhaDoTexto(obs.textoNaAcao) < 29, qPrintable(obs.textoNaAcao)); // in the middle of the pass
        QCOMPARE(amostraDe(obs.textos, progresso(QStringLiteral("Ação"), 0, 29, 29)), QString()); // one pass, to its end
        QCOMPARE(c.estado(), Cena::marcas(30, 0, 30));
        QVERIFY(ui->messages.isEmpty()); // no "Gráfico não associado!"
        // afterwards the buttons answer again
        QTest::mouseClick(botao(c.painel, "fBtnGrafico"), Qt::LeftButton);
        QCOMPARE(ui->messageTexts(), QStringList{kGraficoPt});
    }

    // The view goes away while the pass lets the window's events run: the pass stops.
    void viewDesapareceDuranteAPassagem()
    {
        ScopedUi ui;
        Cena c(30);
        QVERIFY(c.mostra());
        c.painel->TipoAgrupaExpande = teMasterDetail;
        auto obs = std::make_unique<Observador>(c, true);
        obs->aPartirDe = 6;
        obs->acao = [&c] {
            delete c.view;
            c.view = nullptr;
        };
        QTest::mouseClick(botao(c.painel, "fBtnDesagrupa"), Qt::LeftButton);
        QVERIFY(!obs->acao);
        obs.reset();
        QVERIFY(faixa(c.painel)->isHidden());
        QVERIFY(ui->errors.isEmpty());
    }

    void erroNaPassagem()
    {
        UiQueFalha falha;
        ScopedUi ui(falha);
        Cena c(52);
        QVERIFY(c.mostra());
        c.painel->TipoAgrupaExpande = teMasterDetail;
        const QString inicial = c.estado();
        QTest::mouseClick(botao(c.painel, "fBtnDesagrupa"), Qt::LeftButton);
        QCOMPARE(falha.errorTexts(), QStringList{"janela de confirmação indisponível"});
        QCOMPARE(c.estado(), inicial);
        QVERIFY(faixa(c.painel)->isHidden());
        QVERIFY(!c.view->isUpdating());
        // and the view paints again
        c.view->viewport()->repaint();
    }

    // A banded, chart or card view is not passed row by row: no strip, no question; the
    // groups step still applies where there are groups.
    void outrasVistas_data()
    {
        QTest::addColumn<int>("vista");
        QTest::addColumn<int>("tipo");
        QTest::addColumn<bool>("gruposAbertos");
        const int b = int(Vista::Bandas), g = int(Vista::Grafico), c = int(Vista::Cartoes);
        QTest::newRow("banded, rows") << b << int(teMasterDetail) << false;
        QTest::newRow("banded, both") << b << int(teTodos) << true;
        QTest::newRow("chart, rows") << g << int(teMasterDetail) << false;
        QTest::newRow("chart, both") << g << int(teTodos) << false;
        QTest::newRow("cards, both") << c << int(teTodos) << false;
    }

    void outrasVistas()
    {
        QFETCH(int, vista);
        QFETCH(int, tipo);
        QFETCH(bool, gruposAbertos);
        ScopedUi ui;
        Cena c(60, Vista(vista));
        QVERIFY(c.mostra());
        c.view->groupBy(c.col("Host"));
        c.painel->TipoAgrupaExpande = gTipoExpansao(tipo);
        Observador obs(c);
        QTest::mouseClick(botao(c.painel, "fBtnDesagrupa"), Qt::LeftButton);
        QVERIFY(!obs.faixaVisivel);
        QVERIFY(ui->messages.isEmpty());
        for (int g = 0; g < c.dc()->groupCount(); ++g)
            QCOMPARE(c.dc()->groupExpanded(g), gruposAbertos);
        for (int pos = 0; pos < c.dc()->recordCount(); ++pos)
            QVERIFY(!c.dc()->masterExpanded(pos));
        QVERIFY(!c.view->isUpdating());
    }

    // While the strip shows, the window's events run, but the user's input other than a
    // click on the strip is dropped: a click on another panel's button or a key does not
    // start a command in the middle of the pass.
    void entradaRetidaDuranteAPassagem()
    {
        ScopedUi ui;
        Cena c(60);
        auto *outro = new TcxDBGridPanelKVO(&c.form); // a second panel, without a grid
        outro->setGeometry(330, 430, 310, 33);
        QVERIFY(c.mostra());
        c.painel->TipoAgrupaExpande = teMasterDetail;
        Observador obs(c);
        obs.aPartirDe = 10;
        bool faixaPorCima = false;
        obs.acao = [&] {
            TcxDBGridPanelKVO *p = c.painel;
            faixaPorCima = faixa(p)->geometry() == p->rect()
                && p->childAt(botao(p, "fBtnExcel")->geometry().center()) == faixa(p);
            QTest::mouseClick(botao(outro, "fBtnAgrupa"), Qt::LeftButton);
            QTest::keyClick(botao(outro, "fBtnGrafico"), Qt::Key_Space);
            QTest::mouseClick(botao(p, "fBtnHTML"), Qt::LeftButton);
        };
        QTest::mouseClick(botao(c.painel, "fBtnDesagrupa"), Qt::LeftButton);
        QVERIFY(!obs.acao); // the clicks were made
        QVERIFY(faixaPorCima);
        // none ran: no message of the other panel's commands, no export; the pass went on
        QCOMPARE(ui->messageTexts(), QStringList{kConfirmaPt});
        QVERIFY(ui->errors.isEmpty());
        QVERIFY(ui->openedFiles.isEmpty());
        QCOMPARE(c.estado(), Cena::marcas(60, 0, 60));
        QVERIFY(faixa(c.painel)->isHidden());
        // once the pass is over the other panel answers again
        QTest::mouseClick(botao(outro, "fBtnAgrupa"), Qt::LeftButton);
        QCOMPARE(ui->messageTexts(), (QStringList{kConfirmaPt, kGradePt}));
    }

    void semGrade()
    {
        ScopedUi ui;
        QWidget form;
        TcxDBGridPanelKVO p(&form);
        for (gTipoExpansao tipo : {teGrupo, teMasterDetail, teTodos}) {
            p.TipoAgrupaExpande = tipo;
            ui->clear();
            QTest::mouseClick(botao(&p, "fBtnAgrupa"), Qt::LeftButton);
            QTest::mouseClick(botao(&p, "fBtnDesagrupa"), Qt::LeftButton);
            QCOMPARE(ui->messageTexts(), (QStringList{kGradePt, kGradePt}));
            QVERIFY(faixa(&p)->isHidden());
        }
        ui->clear();
        p.setIdioma(2);
        p.TipoAgrupaExpande = teMasterDetail;
        QTest::mouseClick(botao(&p, "fBtnDesagrupa"), Qt::LeftButton);
        QCOMPARE(ui->messageTexts(), QStringList{"¡Grada no asociada!"});
    }

    // ------------------------------------------------------------ chart

    void grafico_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QStringList>("visiveis");
        QTest::newRow("value") << int(gValor) << QStringList{"VENDA_VLR", "VENDA_VLR_QTD", "X_VLRY"};
        QTest::newRow("quantity") << int(gQuantidade) << QStringList{"VENDA_QTD", "VENDA_VLR_QTD"};
        QTest::newRow("percentages") << int(gPercentuais) << QStringList{"VENDA_PER"};
        QTest::newRow("all") << int(gTodos)
                             << QStringList{"VENDA_VLR", "VENDA_QTD", "VENDA_PER", "VENDA_VLR_QTD", "venda_vlr", "X_VLRY"};
    }

    void grafico()
    {
        QFETCH(int, tipo);
        QFETCH(QStringList, visiveis);
        ScopedUi ui;
        Cena c(6);
        QVERIFY(c.mostra());
        for (const char *nome : {"VENDA_VLR", "VENDA_QTD", "VENDA_PER", "VENDA_VLR_QTD", "venda_vlr", "X_VLRY"}) {
            GridChartSeries *s = c.grafico->createSeries(QLatin1String(nome));
            s->setVisible(tipo == int(gTodos) ? false : true); // gTodos must show them again
        }
        c.nivelGrafico->setVisible(false);
        QCOMPARE(c.grid->activeView(), static_cast<GridView *>(c.view));
        c.painel->setGrafico(c.grafico);
        c.painel->TipoGrafico = gTipoGrafico(tipo);
        QTest::mouseClick(botao(c.painel, "fBtnGrafico"), Qt::LeftButton);

        QStringList shown;
        for (int i = 0; i < c.grafico->seriesCount(); ++i)
            if (c.grafico->series(i)->visible)
                shown << c.grafico->series(i)->Name();
        QCOMPARE(shown, visiveis);
        // the chart's level made visible and shown
        QVERIFY(c.nivelGrafico->visible());
        QCOMPARE(c.grid->activeLevel(), c.nivelGrafico);
        QCOMPARE(c.grid->activeView(), static_cast<GridView *>(c.grafico));
        QVERIFY(c.grafico->isVisible());
        // the grid's chart defaults applied
        QCOMPARE(c.grafico->Legend.Position, cppNone);
        QCOMPARE(c.grafico->ToolBox.Border, tbNone);
        QVERIFY(c.grafico->ToolBox.CustomizeButton && c.grafico->ToolBox.DiagramSelector);
        QCOMPARE(c.grid->RootLevelOptions.DetailTabsPosition, dtpTop);
        QVERIFY(c.grafico->chartBuilt());
        QVERIFY(ui->messages.isEmpty());
        QVERIFY(ui->errors.isEmpty());
    }

    void graficoSemPadrao()
    {
        ScopedUi ui;
        Cena c(6);
        QVERIFY(c.mostra());
        c.painel->setGrafico(c.grafico);
        c.painel->SetarGraficoPadrao = false;
        QTest::mouseClick(botao(c.painel, "fBtnGrafico"), Qt::LeftButton);
        QCOMPARE(c.grid->activeView(), static_cast<GridView *>(c.grafico));
        QCOMPARE(c.grafico->Legend.Position, cppDefault);
        QCOMPARE(c.grafico->ToolBox.Border, tbSingle);
        QCOMPARE(c.grid->RootLevelOptions.DetailTabsPosition, dtpNone);
        QVERIFY(ui->messages.isEmpty());
    }

    void graficoAusente_data()
    {
        QTest::addColumn<int>("idioma");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("pt") << 1 << kGraficoPt;
        QTest::newRow("es") << 2 << QStringLiteral("¡Gráfico no asociado!");
    }

    void graficoAusente()
    {
        QFETCH(int, idioma);
        QFETCH(QString, mensagem);
        ScopedUi ui;
        Cena c(6, Vista::Tabela, idioma);
        QVERIFY(c.mostra());
        QTest::mouseClick(botao(c.painel, "fBtnGrafico"), Qt::LeftButton);
        QCOMPARE(ui->messageTexts(), QStringList{mensagem});
        QCOMPARE(ui->messages.first().kind, UiServices::Kind::Error);
        // the grid keeps its level and its options
        QCOMPARE(c.grid->activeLevel(), c.nivel);
        QCOMPARE(c.grid->RootLevelOptions.DetailTabsPosition, dtpNone);
    }
};

QTEST_MAIN(TestAgrupamento)
#include "tst_agrupamento.moc"
