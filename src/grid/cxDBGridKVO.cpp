/*
 * A data-aware grid that saves and restores each view's layout per user, form, view name and
 * counter in GER_GRID_USUARIO, either over its own SQL connection or through a remote server and
 * provider. A stored document is the view's layout block followed by the text configuration block
 * of four colours and the chart value-label position: DocumentoLayout builds it and
 * RestauraDocumento applies it. On each view's first paint, RestauraConfiguracaoPadrao keeps the
 * designed layout in sPvConfiguracoes and loads counter 0; LimpaConfiguracao can put the designed
 * layout back later. A save made while a top level other than the first is shown also marks the
 * first level's row with that view's name, and RestauraPadraoGrid follows that mark.
 */
#include "cxDBGridKVO.h"

#include "ClientDataSet.h"
#include "ComponentOwner.h"
#include "GridBandedTableView.h"
#include "GridChartView.h"
#include "GridTableView.h"
#include "SQLConnection.h"
#include "SQLDataSet.h"
#include "prxVestra.h"
#include "BlocoConfiguracao.h"
#include "Error.h"
#include "GridLayoutBlock.h"
#include "RemoteClientDataSet.h"
#include "RemoteServerConnection.h"
#include "VclColor.h"

#include <QCoreApplication>

namespace {
GridStyle *criaEstilo(QObject *owner, const char *name)
{
    auto *style = new GridStyle(owner);
    style->setObjectName(QString::fromLatin1(name));
    return style;
}

void aplicaEstilos(GridTableView *view, TcxDBGridKVO *grid)
{
    view->setContentStyle(grid->cxEstiloLinha);
    view->setFooterStyle(grid->cxEstiloTotalTitulo);
    view->setGroupStyle(grid->cxEstiloGrupo);
    view->setHeaderStyle(grid->cxEstiloTitulo);
}
// Only a to z change, so the result does not depend on locale: 'ação' gives 'AçãO'. The table keys
// are compared in this form.
QString upperAscii(QString text)
{
    for (QChar &ch : text)
        if (ch >= QLatin1Char('a') && ch <= QLatin1Char('z'))
            ch = QChar(ch.unicode() - 'a' + 'A');
    return text;
}

// Inner quotes are doubled and the text is wrapped in quotes: O'K gives 'O''K'.
QString quoted(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// The options passed to every store and restore of a table layout, so the filter and summary
// settings travel with the columns.
const GridStorageOptions kOpcoes = gsoUseFilter | gsoUseSummary;

enum class Operacao { Restaura, Grava, PrimeiraPintura, Limpa };

QString prefixo(Operacao op, int idioma)
{
    // idioma 2 gives the Spanish text and any other value gives Portuguese.
    const bool es = idioma == 2;
    switch (op) {
    case Operacao::Restaura:
        return es ? QStringLiteral("¡Error al restaurar las configuraciones de la grada!")
                  : QStringLiteral("Erro ao restaurar as configurações da grade!");
    case Operacao::Grava:
        return es ? QStringLiteral("¡Error al grabar las configuraciones de la grada!")
                  : QStringLiteral("Erro ao gravar as configurações da grade!");
    case Operacao::PrimeiraPintura:
        return es ? QStringLiteral("¡Error al restaurar la configuración patrón de la grada!")
                  : QStringLiteral("Erro ao restaurar a configuração padrão da grade!");
    case Operacao::Limpa:
        return es ? QStringLiteral("¡Error al limpiar las configuraciones de la grada!")
                  : QStringLiteral("Erro ao limpar as configurações da grade!");
    }
    return QString();
}

// Runs `body`; any error comes out as the operation's message, a line feed and its text.
template <typename F>
auto comMensagem(Operacao op, int idioma, F body) -> decltype(body())
{
    // Only KvoError and std::exception are rewrapped; anything else passes through as thrown.
    // Nested calls stack their prefixes: a failed restore during first paint reads as the
    // first-paint message, the restore message, then the text.
    try {
        return body();
    } catch (const KvoError &e) {
        throw KvoError(prefixo(op, idioma) + QLatin1Char('\n') + e.message());
    } catch (const std::exception &e) {
        throw KvoError(prefixo(op, idioma) + QLatin1Char('\n') + QString::fromLocal8Bit(e.what()));
    }
}

GridTableView *tabelaDe(::GridView *view)
{
    // Plain and banded tables both go through GridTableView. A chart or any other kind gives null,
    // and callers then take the non-table path.
    if (view && (view->kind() == GridViewKind::Table || view->kind() == GridViewKind::BandedTable))
        return static_cast<GridTableView *>(view->widget());
    return nullptr;
}

// The layout block of any view: table views write their columns; other views an empty block.
QByteArray blocoDaVista(::GridView *view)
{
    if (GridTableView *t = tabelaDe(view))
        return t->storeToBytes(kOpcoes);
    // The writer gets three zero integers, so every kind of view still yields a block that
    // restauraBloco can check.
    GridLayoutBlock::Writer w;
    w.putInt(0);
    w.putInt(0);
    w.putInt(0);
    return w.finish();
}

void restauraBloco(::GridView *view, const QByteArray &documento)
{
    if (GridTableView *t = tabelaDe(view)) {
        // payloadOf reports in consumed how many leading bytes form the layout block. Only those
        // bytes reach restoreFromBytes, and the configuration text after them stays out.
        qsizetype consumed = 0;
        GridLayoutBlock::payloadOf(documento, &consumed);
        t->restoreFromBytes(documento.left(consumed), true, false, kOpcoes);
    } else {
        GridLayoutBlock::payloadOf(documento); // checks the block
    }
}

::GridView *vistaAtivaOuErro(const GridControl *grid)
{
    ::GridView *view = grid->activeView();
    // The error raised here reaches the user inside the comMensagem wrapper of whichever operation
    // asked.
    if (!view)
        throw KvoError(QStringLiteral("A grade não tem vista ativa."));
    return view;
}
} // namespace

TcxDBGridKVO::TcxDBGridKVO(QWidget *parent) : GridControl(parent)
{
    RestauraConfig = true;
    LookAndFeel.NativeStyle = false;

    // Language 1 picks the Portuguese messages, and user and counter start at 0. Restore and save
    // look up the owner's name again when it is still empty.
    fIdioma = 1;
    fContador = 0;
    fUsuario = 0;

    NomeFormPai = BuscaNomeFormPai();
    FormPai = BuscaFormPai();

    sdsAux = new SQLDataSet(this);
    sdsAux->setObjectName(QStringLiteral("sdsAux"));
    sdsAux->GetMetadata = false;
    fcdsDBGridKVO = new ClientDataSet(this);
    fcdsDBGridKVO->setObjectName(QStringLiteral("fcdsDBGridKVO"));

    sPvListaAbasCriadas.clear();
    sPvConfiguracoes.clear();
    fsPvNomeArquivoExcel.clear();
    fsPvNomeArquivoHTML.clear();

    fTecnologia = TecnologiaPadrao;
    fRemoteServer = RemoteServerPadrao;
    fConexaoSC = ConexaoSCPadrao;

    cxEstiloTitulo = criaEstilo(this, "cxEstiloTitulo");
    cxEstiloGrupo = criaEstilo(this, "cxEstiloGrupo");
    cxEstiloLinha = criaEstilo(this, "cxEstiloLinha");
    cxEstiloTotalTitulo = criaEstilo(this, "cxEstiloTotalTitulo");
    cxEstiloGraficoLegenda = criaEstilo(this, "cxEstiloGraficoLegenda");
    cxEstiloZebrado = criaEstilo(this, "cxEstiloZebrado");
    cxEstiloZebrado->setColor(0x00F2E4D7);
    cxEstiloNormal = criaEstilo(this, "cxEstiloNormal");
    cxEstiloNormal->setColor(0x00FFFFFF);

    // This resets the four colours and the legend position before anything has been restored.
    SetarVariaveisPadrao();
}

TcxDBGridKVO::~TcxDBGridKVO()
{
    // Deleting a QObject child removes it from its parent's children, so the parent's own cleanup
    // does not delete these two again.
    delete sdsAux;
    sdsAux = nullptr;
    delete fcdsDBGridKVO;
    fcdsDBGridKVO = nullptr;
}

// The owner's name when the owner is a form or frame that the application owns, or that
// a form or frame owned by the application owns, or one level further down.
QString TcxDBGridKVO::BuscaNomeFormPai() const
{
    using namespace ComponentOwner;
    QObject *owner = ownerOf(this);
    if (!owner || (!isForm(owner) && !isFrame(owner)))
        return QString();
    QObject *container = owner;
    // At most three levels up are climbed. With a frame F owned by form M, and M owned by the
    // application, the loop reaches the application on its second pass and returns F's name. A
    // chain that is longer or broken gives an empty name.
    for (int depth = 1; depth <= 3; ++depth) {
        QObject *up = ownerOf(container);
        if (up && up == QCoreApplication::instance())
            return owner->objectName();
        if (!up || (!isForm(up) && !isFrame(up)))
            return QString();
        container = up;
    }
    return QString();
}

// The owner when it is a form owned by the application or by a form the application owns.
QWidget *TcxDBGridKVO::BuscaFormPai() const
{
    return ComponentOwner::applicationForm(this);
}

void TcxDBGridKVO::AjustaZebra(bool Value)
{
    // The flag is always stored, but only a plain table view has its odd-row style changed now.
    fZebrar = Value;
    ::GridView *view = activeView();
    if (view && view->kind() == GridViewKind::Table)
        static_cast<GridTableView *>(view->widget())->setContentOddStyle(Value ? cxEstiloZebrado : cxEstiloNormal);
}

void TcxDBGridKVO::SetarVariaveisPadrao()
{
    cxEstiloTitulo->setColor(VclColor::clDefault);
    cxEstiloGrupo->setColor(VclColor::clDefault);
    cxEstiloLinha->setColor(VclColor::clDefault);
    cxEstiloTotalTitulo->setColor(VclColor::clDefault);
    cxEstiloGraficoLegenda->setTag(0);
    // The false argument stops any recursion. AjustaPropriedadesDefault(true) calls here and comes
    // back into itself just once with false.
    AjustaPropriedadesDefault(false);
}

void TcxDBGridKVO::AjustaPropriedadesDefault(bool bLcReiniciaCores)
{
    ::GridView *view = activeView();
    if (view && view->kind() == GridViewKind::Table) {
        if (bLcReiniciaCores)
            SetarVariaveisPadrao();
        aplicaEstilos(static_cast<GridTableView *>(view->widget()), this);
    }
    // The active view is read again after each step, because SetarVariaveisPadrao may run in
    // between.
    view = activeView();
    if (view && view->kind() == GridViewKind::BandedTable) {
        if (bLcReiniciaCores)
            SetarVariaveisPadrao();
        aplicaEstilos(static_cast<GridBandedTableView *>(view->widget()), this);
    }
    view = activeView();
    if (view && view->kind() == GridViewKind::Chart)
        AplicaPosicaoLegenda(static_cast<GridChartView *>(view->widget()), cxEstiloGraficoLegenda->Tag());
}

bool TcxDBGridKVO::AplicaPosicaoLegenda(GridChartView *grafico, int codigo)
{
    struct Linha
    {
        GridChartColumnValueCaptionPosition coluna;
        GridChartColumnValueCaptionPosition barra;
        GridChartPieValueCaptionPosition pizza;
        GridChartLineValueCaptionPosition linha;
        GridChartLineValueCaptionPosition area;
    };
    static const Linha tabela[] = {
        {cdvcpNone, cdvcpNone, pdvcpNone, ldvcpNone, ldvcpNone},                                // "Não mostrar"
        {cdvcpCenter, cdvcpCenter, pdvcpCenter, ldvcpCenter, ldvcpCenter},                      // "Centro"
        {cdvcpInsideBase, cdvcpInsideBase, pdvcpOutsideEnd, ldvcpBelow, ldvcpBelow},            // "Base"
        {cdvcpInsideEnd, cdvcpInsideEnd, pdvcpInsideEnd, ldvcpAbove, ldvcpAbove},               // "Topo"
        {cdvcpOutsideEnd, cdvcpOutsideEnd, pdvcpOutsideEndWithLeaderLines, ldvcpLeft, ldvcpLeft}, // "Fora da Área"
    };
    // codigo indexes the five rows. A null chart or a value outside 0 to 4 leaves the chart as it
    // is and gives false. For example, 2 puts column and bar values inside the base, pie values
    // outside the end, and line and area values below.
    if (!grafico || codigo < 0 || codigo > 4)
        return false;
    const Linha &l = tabela[codigo];
    grafico->DiagramColumn.Values.CaptionPosition = l.coluna;
    grafico->DiagramBar.Values.CaptionPosition = l.barra;
    grafico->DiagramPie.Values.CaptionPosition = l.pizza;
    grafico->DiagramLine.Values.CaptionPosition = l.linha;
    grafico->DiagramArea.Values.CaptionPosition = l.area;
    grafico->optionsChanged();
    return true;
}

void TcxDBGridKVO::SetarPadraoGraficoKVO(GridChartView *grafico)
{
    if (!grafico)
        return;
    grafico->Legend.Position = cppNone;
    grafico->ToolBox.Border = tbNone;
    grafico->ToolBox.CustomizeButton = true;
    grafico->ToolBox.DiagramSelector = true;
    grafico->optionsChanged();
    RootLevelOptions.DetailTabsPosition = dtpTop;
    optionsChanged();
}

void TcxDBGridKVO::AfterRestoreConf(QObject *)
{
    // This is reached after every restore that does not throw, whether or not a stored row was
    // found.
    if (AfterRestore)
        AfterRestore(this);
}


void TcxDBGridKVO::Paint()
{
    GridControl::Paint();
    // This runs on every paint, but RestauraConfiguracaoPadrao returns early once a view has been
    // handled.
    if (RestauraConfig)
        RestauraConfiguracaoPadrao();
}

// ---------------------------------------------------------------- configuration block

QString TcxDBGridKVO::StringConfigAuxiliar() const
{
    // It writes seven CR LF lines: the opening tag, five elements and the closing tag. The element
    // order differs from the order le hands values over, which is harmless because each element is
    // found by its tag. The final CR LF is the two bytes le drops.
    const QString crlf = QStringLiteral("\r\n");
    auto linha = [&](const char *tag, const QString &conteudo) {
        const QString t = QLatin1String(tag);
        return QLatin1Char('<') + t + QLatin1Char('>') + conteudo + QStringLiteral("</") + t + QLatin1Char('>') + crlf;
    };
    return QStringLiteral("<CONFIGURACAO>") + crlf
        + linha("COR-BKG-TITULO", VclColor::colorToString(cxEstiloTitulo->Color()))
        + linha("COR-BKG-GRUPO", VclColor::colorToString(cxEstiloGrupo->Color()))
        + linha("COR-BKG-LINHA", VclColor::colorToString(cxEstiloLinha->Color()))
        + linha("COR-BKG-TOTTITULO", VclColor::colorToString(cxEstiloTotalTitulo->Color()))
        + linha("LEG-BKG-VALOR", QString::number(cxEstiloGraficoLegenda->Tag()))
        + QStringLiteral("</CONFIGURACAO>") + crlf;
}

QString TcxDBGridKVO::ObtemTagConfiguracao(const QByteArray &StrStream, const QString &sLcTagIni)
{
    return BlocoConfiguracao::obtemTag(StrStream, sLcTagIni);
}

const QByteArray &TcxDBGridKVO::AplicaConfigAuxiliar(const QByteArray &Stream)
{
    using BlocoConfiguracao::Elemento;
    // Without a block, the styles are left as they are and nothing is applied. An element missing
    // inside the block reads as 'clDefault', or as '0' for the legend position.
    const bool achou = BlocoConfiguracao::le(Stream, [this](Elemento e, qint64 valor) {
        switch (e) {
        case Elemento::CorTitulo: cxEstiloTitulo->setColor(quint32(valor)); break;
        case Elemento::CorTotalTitulo: cxEstiloTotalTitulo->setColor(quint32(valor)); break;
        case Elemento::CorGrupo: cxEstiloGrupo->setColor(quint32(valor)); break;
        case Elemento::CorLinha: cxEstiloLinha->setColor(quint32(valor)); break;
        case Elemento::PosicaoLegenda: cxEstiloGraficoLegenda->setTag(int(valor)); break;
        }
    });
    if (achou)
        AjustaPropriedadesDefault(false);
    return Stream;
}

QByteArray TcxDBGridKVO::DocumentoLayout() const
{
    // The layout block and the Latin-1 configuration text are joined in that order. This throws
    // when no view is active.
    QByteArray doc = blocoDaVista(vistaAtivaOuErro(this));
    doc += StringConfigAuxiliar().toLatin1();
    return doc;
}

QByteArray TcxDBGridKVO::BlocoLayout() const
{
    return blocoDaVista(vistaAtivaOuErro(this));
}

void TcxDBGridKVO::RestauraDocumento(const QByteArray &documento)
{
    ::GridView *view = vistaAtivaOuErro(this);
    // The colours are reset first, so a document without a configuration block leaves the defaults
    // rather than the previous view's colours.
    SetarVariaveisPadrao();
    AplicaConfigAuxiliar(documento);
    // The block is checked before any column changes: a bad document leaves the columns.
    restauraBloco(view, documento);
}

// ---------------------------------------------------------------- statements

QString TcxDBGridKVO::chaveSql(const QString &nomeVista) const
{
    // Numbers go in as they are and names are uppercased and quoted. User 7, form 'frmLock', view
    // 'tvLock' and counter 0 give " where USUARIO   = 7 and NOME_UNIT = 'FRMLOCK' and NOME_GRID =
    // 'TVLOCK' and CONTADOR  = 0".
    return QStringLiteral(" where USUARIO   = ") + QString::number(fUsuario) + QStringLiteral(" and NOME_UNIT = ")
        + quoted(upperAscii(NomeFormPai)) + QStringLiteral(" and NOME_GRID = ") + quoted(upperAscii(nomeVista))
        + QStringLiteral(" and CONTADOR  = ") + QString::number(fContador);
}

QString TcxDBGridKVO::SqlRestauraDireto() const
{
    // With no active view, the key uses an empty view name.
    return QStringLiteral("select CONFIGURACAO from GER_GRID_USUARIO")
        + chaveSql(activeView() ? activeView()->Name() : QString());
}

QString TcxDBGridKVO::SqlRestauraRemoto() const
{
    // The names are quoted as in every other statement (inner quotes doubled).
    return SqlRestauraDireto();
}

QString TcxDBGridKVO::SqlExclui() const
{
    return QStringLiteral("delete from GER_GRID_USUARIO") + chaveSql(activeView() ? activeView()->Name() : QString());
}

QString TcxDBGridKVO::SqlAtualiza() const
{
    return sqlAtualizaDe(activeView() ? activeView()->Name() : QString());
}

QString TcxDBGridKVO::sqlAtualizaDe(const QString &nomeVista) const
{
    // The document goes in as the :CONFIGURACAO parameter, while the key is written into the text
    // by chaveSql.
    return QStringLiteral("update GER_GRID_USUARIO set CONFIGURACAO = :CONFIGURACAO ") + chaveSql(nomeVista);
}

QString TcxDBGridKVO::SqlInsere()
{
    // Every value is a parameter here. Callers pass NOMEUNIT and NOMEGRID already uppercased.
    return QStringLiteral("insert into GER_GRID_USUARIO (USUARIO, NOME_UNIT, NOME_GRID, CONFIGURACAO, CONTADOR, "
                          "DES_CONFIGURACAO) values (:USUARIO, :NOMEUNIT, :NOMEGRID, :CONFIGURACAO, :CONTADOR, :DESCONF)");
}

// ---------------------------------------------------------------- store

::GridView *TcxDBGridKVO::vistaInicial() const
{
    // The first level's view counts as the initial one; with no levels there is none.
    return levels().isEmpty() ? nullptr : levels().constFirst()->gridView();
}

GridLevel *TcxDBGridKVO::nivelDeTopo(const QString &nomeVista) const
{
    for (GridLevel *nivel : levels())
        if (nivel->gridView() && nivel->gridView()->Name().compare(nomeVista, Qt::CaseInsensitive) == 0)
            return nivel;
    return nullptr;
}

void TcxDBGridKVO::guardaProjeto(::GridView *view)
{
    const QString nome = view->Name();
    const QString entrada = QLatin1Char('<') + nome + QLatin1Char('>');
    // Marking the view here makes RestauraConfiguracaoPadrao skip it later.
    if (!sPvListaAbasCriadas.contains(entrada))
        sPvListaAbasCriadas += entrada;
    const QByteArray inicio = ("<INICIO-" + nome + '>').toUtf8();
    // Only the first snapshot per view is kept, as '<INICIO-name>' + block + '<FIM-name>', which
    // LimpaConfiguracao cuts back out.
    if (sPvConfiguracoes.contains(inicio))
        return;
    const QByteArray bloco = blocoDaVista(view);
    sPvConfiguracoes += inicio;
    sPvConfiguracoes += bloco;
    sPvConfiguracoes += ("<FIM-" + nome + '>').toUtf8();
}

bool TcxDBGridKVO::restauraDaTabela(QByteArray *lido)
{
    // The result is false only when the chosen path has no usable connection. True means the query
    // ran; with no row, nothing is applied and *lido is left as it was.
    if (fTecnologia == QLatin1String("DATASNAP")) {
        auto *server = qobject_cast<RemoteServerConnection *>(fRemoteServer.data());
        if (!server || !server->connected())
            return false;
        // This is called for its check alone, so a missing active view throws before any query.
        vistaAtivaOuErro(this);
        RemoteClientDataSet cds(this);
        cds.setRemoteServer(server);
        cds.ProviderName = QStringLiteral("dspDBGridKVO");
        cds.CommandText = SqlRestauraRemoto();
        cds.open();
        if (!cds.isEmpty()) {
            cds.first();
            const QByteArray doc = cds.fieldByName(QStringLiteral("CONFIGURACAO")).toByteArray();
            cds.close();
            RestauraDocumento(doc);
            if (lido)
                *lido = doc;
        }
        cds.close();
        return true;
    }
    if (!fSQLConnection || !fSQLConnection->connected()) {
        sdsAux->close();
        return false;
    }
    vistaAtivaOuErro(this);
    sdsAux->setSQLConnection(fSQLConnection);
    sdsAux->close();
    sdsAux->CommandText = SqlRestauraDireto();
    // Fecha closes sdsAux on every exit from here on, including a throw from open or
    // RestauraDocumento.
    struct Fecha
    {
        SQLDataSet *ds;
        ~Fecha() { ds->close(); }
    } fecha{sdsAux};
    sdsAux->open();
    if (!sdsAux->isEmpty()) {
        sdsAux->first();
        const QByteArray doc = sdsAux->fieldByName(QStringLiteral("CONFIGURACAO")).toByteArray();
        sdsAux->close();
        RestauraDocumento(doc);
        if (lido)
            *lido = doc;
    }
    return true;
}

bool TcxDBGridKVO::RestauraPadraoGrid()
{
    // The technology, remote server and connection are set back to their defaults on every call,
    // before the path is chosen.
    fTecnologia = TecnologiaPadrao;
    fRemoteServer = RemoteServerPadrao;
    fConexaoSC = ConexaoSCPadrao;
    if (NomeFormPai.isEmpty())
        NomeFormPai = BuscaNomeFormPai();

    const bool resultado = comMensagem(Operacao::Restaura, fIdioma, [this]() -> bool {
        QByteArray documento;
        if (!restauraDaTabela(&documento))
            return false;
        // A layout of the first top level saved while another top level was shown names that
        // view: it is shown again, with its own layout of the same number.
        ::GridView *inicial = vistaInicial();
        const QString outra = BlocoConfiguracao::vistaAtiva(documento);
        // The mark is followed only when a view is named, an initial view exists and it is still
        // the active one.
        if (outra.isEmpty() || !inicial || activeView() != inicial)
            return true;
        GridLevel *nivel = nivelDeTopo(outra);
        if (!nivel || nivel->gridView() == inicial)
            return true;
        // Its designed layout is kept first, and its first paint restores nothing over it.
        guardaProjeto(nivel->gridView());
        // The extra read runs only if the switch took effect. Because SqlRestauraDireto keys on
        // the active view, it reads the other view's own row, and any mark in that row is not
        // followed.
        setActiveLevel(nivel);
        if (activeView() == nivel->gridView())
            restauraDaTabela(nullptr);
        return true;
    });
    AfterRestoreConf(this);
    return resultado;
}

bool TcxDBGridKVO::GravaPadraoGrid(bool bLcSomenteUpdate)
{
    fTecnologia = TecnologiaPadrao;
    fRemoteServer = RemoteServerPadrao;
    fConexaoSC = ConexaoSCPadrao;
    if (NomeFormPai.isEmpty())
        NomeFormPai = BuscaNomeFormPai();

    return comMensagem(Operacao::Grava, fIdioma, [this, bLcSomenteUpdate]() -> bool {
        ::GridView *ativa = vistaAtivaOuErro(this);
        // With bLcSomenteUpdate false, the key's row is deleted and inserted again; with true, an
        // update runs, which changes no row when none is stored.
        const QString nomeVista = upperAscii(ativa->Name());
        QString descricao = nomeVista;
        // At counter 0 the description is the fixed standard text; at any other counter it is the
        // view name.
        if (fContador == 0)
            descricao = fIdioma == 2 ? QStringLiteral("CONFIGURACIÓN PATRÓN") : QStringLiteral("CONFIGURAÇÃO PADRÃO");
        descricao = upperAscii(descricao);
        const QByteArray documento = DocumentoLayout();
        const QString form = upperAscii(NomeFormPai);

        // Saved while another top level than the first is shown: the first top level's layout
        // of the same number is written too, naming the view shown, so that restoring it (as
        // a grid does at start) shows that view again. A stored row keeps its own columns and
        // only takes the line; a missing one is inserted with the columns on screen.
        ::GridView *inicial = vistaInicial();
        const QByteArray configuracao = StringConfigAuxiliar().toLatin1();
        const QByteArray configuracaoInicial = BlocoConfiguracao::comVistaAtiva(configuracao, ativa->Name());
        // The first level is marked only when the active view differs from it and sits on a top
        // level with no parent, and when the mark could be written (a component name and a closing
        // tag). Example: the first level is tvA and tvB is saved at counter 3, so row (TVA, 3) is
        // marked with 'tvB'.
        const bool outraVista = inicial && inicial != ativa && levelOfView(ativa) && !levelOfView(ativa)->parentLevel()
            && configuracaoInicial != configuracao;
        const QString nomeInicial = inicial ? inicial->Name() : QString();
        const QByteArray documentoInicial = outraVista ? blocoDaVista(inicial) + configuracaoInicial : QByteArray();
        // The stored row with the line; one without a configuration block takes the screen's.
        auto documentoMarcado = [&](const QByteArray &guardado) {
            const QByteArray marcado = BlocoConfiguracao::comVistaAtiva(guardado, ativa->Name());
            // If the stored row has no configuration block to mark, it is replaced whole by
            // documentoInicial.
            return BlocoConfiguracao::vistaAtiva(marcado).isEmpty() ? documentoInicial : marcado;
        };
        const QVector<QPair<QString, QVariant>> paramsInicial = {
            {QStringLiteral("USUARIO"), fUsuario},        {QStringLiteral("NOMEUNIT"), form},
            {QStringLiteral("NOMEGRID"), upperAscii(nomeInicial)}, {QStringLiteral("DESCONF"), descricao},
            {QStringLiteral("CONTADOR"), fContador},      {QStringLiteral("CONFIGURACAO"), documentoInicial},
        };

        if (fTecnologia == QLatin1String("DATASNAP")) {
            auto *cliente = qobject_cast<TdmConexaoServerClient *>(fConexaoSC.data());
            auto *server = qobject_cast<RemoteServerConnection *>(fRemoteServer.data());
            // The remote path also needs fSQLConnection and the client, and returns false without
            // either. Its delete goes through the client's ExecutaDML and the insert through the
            // provider, with no transaction joining them.
            if (!cliente || !fSQLConnection || !server || !server->connected())
                return false;
            RemoteClientDataSet cds(this);
            cds.setRemoteServer(server);
            cds.ProviderName = QStringLiteral("dspDBGridKVO");
            if (!bLcSomenteUpdate) {
                cliente->ExecutaDML(SqlExclui(), false);
                cds.CommandText = SqlInsere();
                cds.setParam(QStringLiteral("USUARIO"), fUsuario);
                cds.setParam(QStringLiteral("NOMEUNIT"), form);
                cds.setParam(QStringLiteral("NOMEGRID"), nomeVista);
                cds.setParam(QStringLiteral("CONFIGURACAO"), documento);
                cds.setParam(QStringLiteral("DESCONF"), descricao);
                cds.setParam(QStringLiteral("CONTADOR"), fContador);
            } else {
                cds.CommandText = SqlAtualiza();
                cds.setParam(QStringLiteral("CONFIGURACAO"), documento);
            }
            cds.Execute();
            if (outraVista) {
                RemoteClientDataSet existe(this);
                existe.setRemoteServer(server);
                existe.ProviderName = QStringLiteral("dspDBGridKVO");
                existe.CommandText = QStringLiteral("select CONFIGURACAO from GER_GRID_USUARIO") + chaveSql(nomeInicial);
                existe.open();
                const bool temLinha = !existe.isEmpty();
                QByteArray guardado;
                if (temLinha) {
                    existe.first();
                    guardado = existe.fieldByName(QStringLiteral("CONFIGURACAO")).toByteArray();
                }
                existe.close();
                RemoteClientDataSet grava(this);
                grava.setRemoteServer(server);
                grava.ProviderName = QStringLiteral("dspDBGridKVO");
                if (temLinha) {
                    grava.CommandText = sqlAtualizaDe(nomeInicial);
                    grava.setParam(QStringLiteral("CONFIGURACAO"), documentoMarcado(guardado));
                } else {
                    grava.CommandText = SqlInsere();
                    for (const auto &p : paramsInicial)
                        grava.setParam(p.first, p.second);
                }
                grava.Execute();
            }
            return true;
        }

        if (!fSQLConnection)
            return false;
        ::SQLConnection *con = fSQLConnection;
        // The rows of one save are written together: a failed statement leaves the stored
        // layouts as they were.
        const bool transacao = con->connected() && con->supportsTransactions() && (!bLcSomenteUpdate || outraVista);
        if (transacao)
            con->startTransaction();
        try {
            if (!bLcSomenteUpdate) {
                const QVector<QPair<QString, QVariant>> params = {
                    {QStringLiteral("USUARIO"), fUsuario},       {QStringLiteral("NOMEUNIT"), form},
                    {QStringLiteral("NOMEGRID"), nomeVista},     {QStringLiteral("DESCONF"), descricao},
                    {QStringLiteral("CONTADOR"), fContador},     {QStringLiteral("CONFIGURACAO"), documento},
                };
                con->executeDirect(SqlExclui());
                con->executeWithParams(SqlInsere(), params);
            } else {
                con->executeWithParams(SqlAtualiza(), {{QStringLiteral("CONFIGURACAO"), documento}});
            }
            if (outraVista) {
                const RecordData linha =
                    con->query(QStringLiteral("select CONFIGURACAO from GER_GRID_USUARIO") + chaveSql(nomeInicial));
                if (linha.rowCount() > 0)
                    con->executeWithParams(sqlAtualizaDe(nomeInicial),
                                           {{QStringLiteral("CONFIGURACAO"), documentoMarcado(linha.at(0, 0).toByteArray())}});
                else
                    con->executeWithParams(SqlInsere(), paramsInicial);
            }
            if (transacao)
                con->commit();
        } catch (...) {
            if (transacao) {
                // A failure during rollback is swallowed so that the original error is the one
                // rethrown.
                try {
                    con->rollback();
                } catch (...) {
                }
            }
            throw;
        }
        sdsAux->close();
        return true;
    });
}

void TcxDBGridKVO::RestauraConfiguracaoPadrao()
{
    ::GridView *view = activeView();
    // Views that no longer exist are skipped and stay unmarked.
    if (!view || !ViewExists(view))
        return;
    const QString entrada = QLatin1Char('<') + view->Name() + QLatin1Char('>');
    if (sPvListaAbasCriadas.contains(entrada))
        return;
    // The step runs once per view, whatever its outcome: a stored layout that cannot be
    // read gives one query and one message, not a query at every paint.
    sPvListaAbasCriadas += entrada;
    comMensagem(Operacao::PrimeiraPintura, fIdioma, [&] {
        guardaProjeto(view);
        const int contador = fContador;
        // The counter is forced to 0 so that first paint always loads the standard layout. It is
        // put back on success and on a throw: with fContador 3, CONTADOR = 0 is read and fContador
        // is 3 again afterwards.
        fContador = 0;
        try {
            RestauraPadraoGrid();
        } catch (...) {
            fContador = contador;
            throw;
        }
        fContador = contador;
    });
}

void TcxDBGridKVO::LimpaConfiguracao()
{
    comMensagem(Operacao::Limpa, fIdioma, [this] {
        ::GridView *view = vistaAtivaOuErro(this);
        const QString nome = view->Name();
        // A view whose designed layout was never kept is left as it is, without an error.
        if (!sPvListaAbasCriadas.contains(QLatin1Char('<') + nome + QLatin1Char('>')))
            return;
        const QByteArray inicio = ("<INICIO-" + nome + '>').toUtf8();
        const QByteArray fim = ("<FIM-" + nome + '>').toUtf8();
        const qsizetype s = sPvConfiguracoes.indexOf(inicio);
        const qsizetype e = sPvConfiguracoes.indexOf(fim);
        // If either marker is missing or they are out of order, this throws before any column
        // changes.
        if (s < 0 || e < s + inicio.size())
            throw KvoError(QStringLiteral("Layout de projeto da vista %1 não encontrado.").arg(nome));
        // Only the bytes between the markers are restored; the colours and legend position are
        // then set back to their defaults.
        restauraBloco(view, sPvConfiguracoes.mid(s + inicio.size(), e - s - inicio.size()));
        cxEstiloTitulo->setColor(VclColor::clDefault);
        cxEstiloGrupo->setColor(VclColor::clDefault);
        cxEstiloLinha->setColor(VclColor::clDefault);
        cxEstiloTotalTitulo->setColor(VclColor::clDefault);
        cxEstiloGraficoLegenda->setTag(0);
    });
}
