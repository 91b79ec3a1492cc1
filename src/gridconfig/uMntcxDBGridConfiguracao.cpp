/*
 * Lets the user keep several saved layouts of one grid view and apply, import or clear them. The
 * rows are listed, edited and deleted through cdsConfiguracao, which is fed by dspConfiguracao
 * over sdsConfiguracao. Its before-post hook fills the key and checks the row, and each post or
 * delete is sent with applyUpdates straight away. The grid must be attached before any command
 * runs, since grade() throws otherwise. FormShow records which view the form serves, and
 * NaVistaDoForm keeps every command on that view even after an applied layout shows another one.
 * The "Outras Configurações" panel lives hidden on the form and is lent to a modal dialog while it
 * is open.
 */
#include "uMntcxDBGridConfiguracao.h"

#include "DBControls.h"
#include "DBEdit.h"
#include "BlocoConfiguracao.h"
#include "CalculatorDialog.h"
#include "DBEditNumero.h"
#include "DataSetProvider.h"
#include "DataSource.h"
#include "Error.h"
#include "ErrorGuard.h"
#include "GridChartView.h"
#include "GridTableView.h"
#include "RemoteClientDataSet.h"
#include "SQLDataSet.h"
#include "UiServices.h"
#include "UpdateDelta.h"
#include "VclColor.h"
#include "cxDBGridKVO.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

// ---------------------------------------------------------------- TPanelCor

TPanelCor::TPanelCor(QWidget *parent) : QFrame(parent), m_color(VclColor::clBtnFace)
{
    setFrameShape(QFrame::Box);
    setCursor(Qt::PointingHandCursor);
    // Without auto-fill, the Window colour that setColor puts into the palette would not be
    // painted as the background.
    setAutoFillBackground(true);
    setColor(VclColor::clBtnFace);
}

void TPanelCor::setColor(quint32 color)
{
    // m_color keeps the value exactly as given, so Color() returns it unchanged; only the palette
    // gets the converted QColor.
    m_color = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, VclColor::toQColor(color, QApplication::palette().color(QPalette::Button)));
    setPalette(p);
    update();
}

void TPanelCor::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // Fires only for a left-button release inside the swatch, as a push button does: pressing and
    // then dragging out of it does nothing. The handler runs through guard.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
        guard(onClick);
}

// ---------------------------------------------------------------- the form

namespace {
// The four key columns of the layout store. sdsConfiguracaoAfterOpen marks them as where and key
// fields, so an update or delete finds its row by user, form, view and number.
const char *const kCampos[] = {"USUARIO", "NOME_UNIT", "NOME_GRID", "CONTADOR"};

// Upper-cases only a to z and leaves every other character as it is, so "frmAção" becomes
// "FRMAçãO".
QString upperAscii(QString text)
{
    for (QChar &c : text)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return text;
}

QPushButton *botao(QWidget *parent, const char *name, const QString &caption, const QRect &geometry)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    return b;
}

QLabel *rotulo(QWidget *parent, const char *name, const QString &caption, const QPoint &at)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->move(at);
    // Only a position is given, so the label is sized to its caption here.
    l->adjustSize();
    return l;
}

// A read-only notice of a few lines, each shown whole and unwrapped: the font becomes smaller
// (down to 6.5 points) where a line is wider than the notice, and the notice taller (down to
// `fundo` at most) where its lines need it.
void ajustaAviso(QPlainTextEdit *aviso, int fundo)
{
    aviso->setLineWrapMode(QPlainTextEdit::NoWrap);
    aviso->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    aviso->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    aviso->document()->setDocumentMargin(2);
    const QStringList linhas = aviso->toPlainText().split(QLatin1Char('\n'));
    // The frame on both sides plus the document margin of 2 on each side.
    const int bordas = 2 * aviso->frameWidth() + 2 * 2;
    QFont fonte = aviso->font();
    // Steps down by half a point, for example 8, 7.5, 7, 6.5. If 6.5 is still too wide the font
    // stays at 6.5; if the font starts below 6.5 it is not changed.
    for (qreal pontos = fonte.pointSizeF(); pontos >= 6.5; pontos -= 0.5) {
        fonte.setPointSizeF(pontos);
        const QFontMetrics medida(fonte);
        int largura = 0;
        for (const QString &linha : linhas)
            largura = qMax(largura, medida.horizontalAdvance(linha) + aviso->cursorWidth() + 1);
        if (largura + bordas <= aviso->width())
            break;
    }
    aviso->setFont(fonte);
    // Height for every line at the chosen font, plus the borders and 2 pixels.
    const int altura = bordas + int(linhas.size()) * QFontMetrics(fonte).lineSpacing() + 2;
    // The notice never shrinks and never grows past fundo unless it already reached it. For
    // memObsPadrao, y is 279, height 35 and fundo 318, so the height is at most 39 and a computed
    // 42 becomes 39.
    aviso->resize(aviso->width(), qBound(aviso->height(), altura, qMax(aviso->height(), fundo - aviso->y())));
}

GridTableView *tabelaDe(GridView *view)
{
    // Plain and banded tables share GridTableView; any other kind, or no view, gives null.
    if (view && (view->kind() == GridViewKind::Table || view->kind() == GridViewKind::BandedTable))
        return static_cast<GridTableView *>(view->widget());
    return nullptr;
}

GridChartView *graficoDe(GridView *view)
{
    if (view && view->kind() == GridViewKind::Chart)
        return static_cast<GridChartView *>(view->widget());
    return nullptr;
}

// The form lists the layouts of the view shown when it opened. A layout it applies may bring
// up another view (the one that layout was saved from); the form's commands still read, write
// and apply its own view's layouts, with that view shown while they run and the other shown
// again after.
class NaVistaDoForm
{
public:
    // With an empty name nothing changes. Otherwise the first top level whose view has exactly
    // this name (case-sensitive) is shown. The previous level is remembered only when a switch
    // really happened; if no level matches, nothing is done.
    NaVistaDoForm(TcxDBGridKVO *grade, const QString &nome) : m_grade(grade)
    {
        if (nome.isEmpty())
            return;
        for (GridLevel *nivel : grade->levels())
            if (nivel->gridView() && nivel->gridView()->Name() == nome) {
                if (grade->activeLevel() != nivel) {
                    m_antes = grade->activeLevel();
                    grade->setActiveLevel(nivel);
                }
                return;
            }
    }
    ~NaVistaDoForm()
    {
        // Shows the earlier top level again unless fica() was called. The QPointers make this a
        // no-op if the grid or that level was deleted meanwhile.
        if (m_grade && m_antes)
            m_grade->setActiveLevel(m_antes);
    }
    // The view shown now stays (a layout applied chose it).
    void fica() { m_antes = nullptr; }
    // The other top level that was shown, if any.
    GridView *outraVista() const { return m_antes ? m_antes->gridView() : nullptr; }
    NaVistaDoForm(const NaVistaDoForm &) = delete;
    NaVistaDoForm &operator=(const NaVistaDoForm &) = delete;

private:
    QPointer<TcxDBGridKVO> m_grade;
    QPointer<GridLevel> m_antes;
};
} // namespace

TfrmMntcxDBGridConfiguracao::TfrmMntcxDBGridConfiguracao(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmMntcxDBGridConfiguracao"));
    setWindowTitle(QStringLiteral("Configurações da Grade"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(599, 359);
    setSizeGripEnabled(false);

    // data components
    sdsConfiguracao = new SQLDataSet(this);
    sdsConfiguracao->setObjectName(QStringLiteral("sdsConfiguracao"));
    sdsConfiguracao->GetMetadata = false;
    sdsConfiguracao->MaxBlobSize = -1;
    // Once the statement is open, sdsConfiguracaoAfterOpen sets which fields go into updates and
    // keys.
    sdsConfiguracao->afterOpen = [this](SQLDataSet &) { sdsConfiguracaoAfterOpen(); };
    dspConfiguracao = new DataSetProvider(this);
    dspConfiguracao->setObjectName(QStringLiteral("dspConfiguracao"));
    dspConfiguracao->DataSet = sdsConfiguracao;
    dspConfiguracao->options = DataSetProvider::poAllowCommandText;
    cdsConfiguracao = new RemoteClientDataSet(this);
    cdsConfiguracao->setObjectName(QStringLiteral("cdsConfiguracao"));
    cdsConfiguracao->ProviderName = QStringLiteral("dspConfiguracao");
    // Each post is checked first and sent to the database afterwards; a cancel or delete also acts
    // on the pending changes.
    cdsConfiguracao->beforePost = [this](ClientDataSet &) { cdsConfiguracaoBeforePost(); };
    cdsConfiguracao->afterPost = [this](ClientDataSet &) { cdsConfiguracaoAfterPost(); };
    cdsConfiguracao->afterCancel = [this](ClientDataSet &) { cdsConfiguracaoAfterCancel(); };
    cdsConfiguracao->afterDelete = [this](ClientDataSet &) { cdsConfiguracaoAfterDelete(); };
    dtsCadastro = new DataSource(this);
    dtsCadastro->setObjectName(QStringLiteral("dtsCadastro"));
    dtsCadastro->setDataSet(cdsConfiguracao);
    sdsAux = new SQLDataSet(this);
    sdsAux->setObjectName(QStringLiteral("sdsAux"));
    sdsAux->GetMetadata = false;
    dspAux = new DataSetProvider(this);
    dspAux->setObjectName(QStringLiteral("dspAux"));
    dspAux->DataSet = sdsAux;
    dspAux->options = DataSetProvider::poAllowCommandText;
    cdsAux = new RemoteClientDataSet(this);
    cdsAux->setObjectName(QStringLiteral("cdsAux"));
    cdsAux->ProviderName = QStringLiteral("dspAux");

    // the list
    grdGeral = new DBGrid(this);
    grdGeral->setObjectName(QStringLiteral("grdGeral"));
    grdGeral->setGeometry(0, 0, 306, 359);
    grdGeral->setColumns({{QStringLiteral("CONTADOR"), QStringLiteral("Cód."), 30},
                          {QStringLiteral("DES_CONFIGURACAO"), QStringLiteral("Descrição"), 228}});
    grdGeral->setDataSource(dtsCadastro);
    grdGeral->onDblClick = [this] { grdGeralDblClick(); };

    // the right panel
    pnlManutencao = new QWidget(this);
    pnlManutencao->setObjectName(QStringLiteral("pnlManutencao"));
    pnlManutencao->setGeometry(306, 0, 293, 359);
    lblCodigo = rotulo(pnlManutencao, "lblCodigo", QStringLiteral("Código"), {8, 13});
    lblDescricao = rotulo(pnlManutencao, "lblDescricao", QStringLiteral("Descrição"), {47, 13});
    edtCodConfiguracao = new TDBEditNumero(pnlManutencao);
    edtCodConfiguracao->setObjectName(QStringLiteral("edtCodConfiguracao"));
    edtCodConfiguracao->setGeometry(8, 29, 35, 21);
    // Together with the maximum length of 3, the code has at most three digits.
    edtCodConfiguracao->setMascaraEdicao(QStringLiteral("##0"));
    edtCodConfiguracao->setDisplayFormat(QStringLiteral("##0"));
    edtCodConfiguracao->setDecimalPlaces(0);
    edtCodConfiguracao->setShowButton(false);
    edtCodConfiguracao->setDataSource(dtsCadastro);
    edtCodConfiguracao->setDataField(QStringLiteral("CONTADOR"));
    edtCodConfiguracao->setMaxLength(3);
    edtDesConfiguracao = new DBEdit(pnlManutencao);
    edtDesConfiguracao->setObjectName(QStringLiteral("edtDesConfiguracao"));
    edtDesConfiguracao->setGeometry(47, 29, 236, 21);
    edtDesConfiguracao->setDataSource(dtsCadastro);
    edtDesConfiguracao->setDataField(QStringLiteral("DES_CONFIGURACAO"));
    edtDesConfiguracao->setMaxLength(60);
    Label4 = rotulo(pnlManutencao, "Label4", QStringLiteral("Observações"), {8, 60});
    DBMemo1 = new DBMemo(pnlManutencao);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setGeometry(8, 75, 275, 61);
    DBMemo1->setDataSource(dtsCadastro);
    DBMemo1->setDataField(QStringLiteral("OBSERVACAO"));
    btnImpGrid = botao(pnlManutencao, "btnImpGrid", QStringLiteral("Importar configuração atual da grade"),
                       {8, 146, 275, 25});
    btnAbrirConfiguracao = botao(pnlManutencao, "btnAbrirConfiguracao",
                                 QStringLiteral("Aplicar a configuração à grade"), {8, 175, 275, 25});
    btnLimparConfiguracao =
        botao(pnlManutencao, "btnLimparConfiguracao", QStringLiteral("Limpar configuração"), {8, 204, 275, 25});
    btnLimparConfiguracao->setToolTip(QStringLiteral("Restaura a configuração da grade original do programa"));
    btnOutrasConfiguracoes =
        botao(pnlManutencao, "btnOutrasConfiguracoes", QStringLiteral("Outras Configurações"), {8, 234, 275, 25});
    // Shared by the notice and the navigator, so the notice always ends at least 4 pixels above
    // the navigator.
    const int navGeral_top = 322;
    memObsPadrao = new QPlainTextEdit(pnlManutencao);
    memObsPadrao->setObjectName(QStringLiteral("memObsPadrao"));
    memObsPadrao->setGeometry(8, 279, 275, 35);
    memObsPadrao->setReadOnly(true);
    // The explicit line break gives two lines, each of which ajustaAviso must fit unwrapped.
    memObsPadrao->setPlainText(QStringLiteral("Os campos de descrição e código da configuração \npadrão não podem ser "
                                              "modificados."));
    {
        QPalette p = memObsPadrao->palette();
        p.setColor(QPalette::Base, VclColor::toQColor(VclColor::clScrollBar, Qt::lightGray));
        memObsPadrao->setPalette(p);
    }
    // Sized while hidden; dtsCadastroDataChange shows it only on the row of layout 0.
    ajustaAviso(memObsPadrao, navGeral_top - 4);
    memObsPadrao->hide();
    navGeral = new DBNavigator(pnlManutencao);
    navGeral->setObjectName(QStringLiteral("navGeral"));
    navGeral->setGeometry(43, navGeral_top, 240, 25);
    navGeral->setDataSource(dtsCadastro);
    navGeral->confirmDelete = true;
    navGeral->onClick = [this](DBNavigator::Button b) { navGeralClick(b); };

    // Each command runs through guarded, so a command that throws reaches its wrapper instead of
    // the event loop.
    connect(btnImpGrid, &QPushButton::clicked, this, guarded([this] { btnImpGridClick(); }));
    connect(btnAbrirConfiguracao, &QPushButton::clicked, this, guarded([this] { btnAbrirConfiguracaoClick(); }));
    connect(btnLimparConfiguracao, &QPushButton::clicked, this, guarded([this] { btnLimparConfiguracaoClick(); }));
    connect(btnOutrasConfiguracoes, &QPushButton::clicked, this, guarded([this] { btnOutrasConfiguracoesClick(); }));

    // "Outras Configurações", hidden until its dialog shows
    pnlConfiguracoes = new QWidget(this);
    pnlConfiguracoes->setObjectName(QStringLiteral("pnlConfiguracoes"));
    pnlConfiguracoes->setGeometry(0, 0, 225, 324);
    pnlCores = new QGroupBox(QStringLiteral(" Cores "), pnlConfiguracoes);
    pnlCores->setObjectName(QStringLiteral("pnlCores"));
    pnlCores->setGeometry(4, 4, 217, 120);
    // One entry per colour swatch. The loop writes each new swatch into its member and places them
    // 24 pixels apart, at y 22, 46, 70 and 94.
    const struct { TPanelCor **campo; const char *nome; const char *legenda; } cores[] = {
        {&pnlCorCabecalho, "pnlCorCabecalho", "Cabeçalho"},
        {&pnlCorGrupo, "pnlCorGrupo", "Grupo"},
        {&pnlCorLinhaDetalhe, "pnlCorLinhaDetalhe", "Linha Detalhe"},
        {&pnlCorTotais, "pnlCorTotais", "Totais"},
    };
    int y = 22;
    for (const auto &c : cores) {
        auto *swatch = new TPanelCor(pnlCores);
        swatch->setObjectName(QLatin1String(c.nome));
        swatch->setGeometry(12, y, 20, 20);
        // Passing the swatch lets one handler, pnlCorClick, serve all four.
        swatch->onClick = [this, swatch] { pnlCorClick(swatch); };
        auto *l = new QLabel(QString::fromUtf8(c.legenda), pnlCores);
        l->move(40, y + 3);
        *c.campo = swatch;
        y += 24;
    }
    pnlGrafico = new QGroupBox(QStringLiteral("Gráfico"), pnlConfiguracoes);
    pnlGrafico->setObjectName(QStringLiteral("pnlGrafico"));
    pnlGrafico->setGeometry(4, 128, 217, 70);
    rotulo(pnlGrafico, "lblLegendaValor", QStringLiteral("Legenda de Valor"), {12, 20});
    cbxGrafPosValLegenda = new QComboBox(pnlGrafico);
    cbxGrafPosValLegenda->setObjectName(QStringLiteral("cbxGrafPosValLegenda"));
    // Editable, so the text may match no item. btnAplicarClick looks the text up with findText,
    // and text that matches no item changes nothing.
    cbxGrafPosValLegenda->setEditable(true);
    // The item order is the value-label code 0..4 that btnOutrasConfiguracoesClick maps from the
    // chart and AplicaPosicaoLegenda takes.
    cbxGrafPosValLegenda->addItems({QStringLiteral("Não mostrar"), QStringLiteral("Centro"), QStringLiteral("Base"),
                                    QStringLiteral("Topo"), QStringLiteral("Fora da Área")});
    cbxGrafPosValLegenda->setGeometry(12, 36, 193, 21);
    pnlSumarizacaoGrupo = new QGroupBox(QStringLiteral("Sumarização por Grupo"), pnlConfiguracoes);
    pnlSumarizacaoGrupo->setObjectName(QStringLiteral("pnlSumarizacaoGrupo"));
    pnlSumarizacaoGrupo->setGeometry(4, 202, 217, 70);
    rotulo(pnlSumarizacaoGrupo, "lblExibir", QStringLiteral("Exibir"), {12, 20});
    cbxExibirSumarizaGrupo = new QComboBox(pnlSumarizacaoGrupo);
    cbxExibirSumarizaGrupo->setObjectName(QStringLiteral("cbxExibirSumarizaGrupo"));
    cbxExibirSumarizaGrupo->setEditable(true);
    // Items 0, 1 and 2 stand for invisible, always-visible and visible-when-expanded group
    // footers, in that order, in both directions of the mapping.
    cbxExibirSumarizaGrupo->addItems(
        {QStringLiteral("Não Exibir"), QStringLiteral("Exibir Sempre"), QStringLiteral("Exibir Quanto Expandido")});
    cbxExibirSumarizaGrupo->setGeometry(12, 36, 193, 21);
    btnAplicar = botao(pnlConfiguracoes, "btnAplicar", QStringLiteral("Aplicar"), {36, 288, 75, 25});
    btnCancelar = botao(pnlConfiguracoes, "btnCancelar", QStringLiteral("Cancelar"), {115, 288, 75, 25});
    connect(btnAplicar, &QPushButton::clicked, this, guarded([this] { btnAplicarClick(); }));
    connect(btnCancelar, &QPushButton::clicked, this, guarded([this] { btnCancelarClick(); }));
    pnlConfiguracoes->hide();

    // the data source's change of row or data
    auto *link = new DataLink(this);
    // Called on a change of current row or of its data, through guard.
    link->changed = [this] { guard([this] { dtsCadastroDataChange(); }); };
    link->setDataSource(dtsCadastro);
}

TfrmMntcxDBGridConfiguracao::~TfrmMntcxDBGridConfiguracao()
{
    // The form's children go after this: a data set closed on the way must not call back into it.
    for (DataLink *link : findChildren<DataLink *>(Qt::FindDirectChildrenOnly))
        link->changed = nullptr;
}

TcxDBGridKVO *TfrmMntcxDBGridConfiguracao::grade() const
{
    // Every command reaches the grid through here, so a form without a grid reports an error
    // instead of dereferencing null.
    if (!cxGridConfiguracao)
        throw KvoError(QStringLiteral("Grade não associada!"));
    return cxGridConfiguracao;
}

QString TfrmMntcxDBGridConfiguracao::texto(const char *pt, const char *es) const
{
    // Spanish when the grid's Idioma is 2; Portuguese for any other value and when there is no
    // grid.
    const bool espanhol = cxGridConfiguracao && cxGridConfiguracao->Idioma() == 2;
    return QString::fromUtf8(espanhol ? es : pt);
}

void TfrmMntcxDBGridConfiguracao::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs on every show, after the base class has handled the event.
    guard([this] { FormShow(); });
}

void TfrmMntcxDBGridConfiguracao::reject()
{
    // Esc and the window's close button: a row being edited or inserted is saved, dropped or
    // kept open, as the user answers.
    if (cdsConfiguracao->editing()) {
        bool fecha = false;
        guard([this, &fecha] {
            switch (ui().message(UiServices::Kind::Confirmation,
                                 texto("Gravar as alterações?", "¿Grabar las alteraciones?"),
                                 UiServices::Buttons::YesNoCancel)) {
            case UiServices::Answer::Yes:
                cdsConfiguracao->post();
                // The post can be stopped, by the checks before posting or by a failed apply that
                // reopens the row. Then the row is still being edited and the form stays open.
                fecha = !cdsConfiguracao->editing();
                break;
            case UiServices::Answer::No:
                cdsConfiguracao->cancel();
                fecha = true;
                break;
            // Cancel, or any other answer, keeps the form open with the row unchanged.
            default:
                break;
            }
        });
        if (!fecha)
            return;
    }
    QDialog::reject();
}

void TfrmMntcxDBGridConfiguracao::FormShow()
{
    const GridView *vista = cxGridConfiguracao ? cxGridConfiguracao->activeView() : nullptr;
    // The view shown at opening is the one whose rows the form keys and edits, even after an
    // applied layout shows another view.
    m_nomeVista = vista ? vista->Name() : QString();
    cbxGrafPosValLegenda->setCurrentIndex(0);
    cbxExibirSumarizaGrupo->setCurrentIndex(0);
}

void TfrmMntcxDBGridConfiguracao::dtsCadastroDataChange()
{
    ClientDataSet *ds = cdsConfiguracao;
    const bool corrente = ds->active() && !ds->isEmpty() && ds->fieldIndex(QStringLiteral("CONTADOR")) >= 0;
    const QVariant contador = corrente ? ds->recordValue(ds->fieldIndex(QStringLiteral("CONTADOR"))) : QVariant();
    // Layout 0 is the default layout: its code and description are locked and the notice explains
    // why. An empty list gives a null number, which counts as neither.
    const bool padrao = !contador.isNull() && contador.toInt() == 0;
    edtDesConfiguracao->setEnabled(!padrao);
    edtCodConfiguracao->setEnabled(!padrao);
    memObsPadrao->setVisible(padrao);
    // Enabled only on the row of the layout the grid currently uses. For example, with Contador 3,
    // row 3 enables it and row 5 disables it.
    btnOutrasConfiguracoes->setEnabled(!contador.isNull() && cxGridConfiguracao
                                       && contador.toInt() == cxGridConfiguracao->Contador());
}

void TfrmMntcxDBGridConfiguracao::preencheChave()
{
    TcxDBGridKVO *g = grade();
    GridView *view = g->activeView();
    // The view recorded at show time comes first, then the active view's name, then an empty name.
    const QString nome = !m_nomeVista.isEmpty() ? m_nomeVista : view ? view->Name() : QString();
    cdsConfiguracao->setFieldByName(QStringLiteral("NOME_UNIT"), upperAscii(g->NomeFormPai));
    cdsConfiguracao->setFieldByName(QStringLiteral("NOME_GRID"), upperAscii(nome));
    cdsConfiguracao->setFieldByName(QStringLiteral("USUARIO"), g->Usuario());
}

void TfrmMntcxDBGridConfiguracao::navGeralClick(int Button)
{
    // Only Insert needs the key filled; the user then types the code.
    if (Button != DBNavigator::nbInsert)
        return;
    preencheChave();
    edtCodConfiguracao->setFocus(Qt::OtherFocusReason);
}

void TfrmMntcxDBGridConfiguracao::grdGeralDblClick()
{
    btnAbrirConfiguracaoClick();
}

void TfrmMntcxDBGridConfiguracao::validacao(const QString &campo)
{
    // The field's name is taken from its label, for example "Necessário informar o campo
    // [Código]!".
    ui().message(UiServices::Kind::Error,
                 texto("Necessário informar o campo [%1]!", "¡Necesario informar el campo [%1]!").arg(campo),
                 UiServices::Buttons::Ok);
    abortSilently();
}

void TfrmMntcxDBGridConfiguracao::cdsConfiguracaoBeforePost()
{
    TcxDBGridKVO *g = grade();
    ClientDataSet *ds = cdsConfiguracao;
    auto valor = [ds](const char *campo) { return ds->recordValue(ds->fieldIndexOrThrow(QLatin1String(campo))); };
    // A row without a layout takes the grid's present one.
    if (valor("CONFIGURACAO").isNull())
        ds->setFieldByName(QStringLiteral("CONFIGURACAO"), g->BlocoLayout());
    preencheChave();
    // Layout 0 is the default layout, and its description says so.
    const QVariant contador = valor("CONTADOR");
    // Forced before the required check, so layout 0 never fails for a missing description.
    if (!contador.isNull() && contador.toInt() == 0)
        ds->setFieldByName(QStringLiteral("DES_CONFIGURACAO"),
                           texto("CONFIGURAÇÃO PADRÃO", "CONFIGURACIÓN PATRÓN"));
    // The number and the description are required.
    if (contador.isNull())
        validacao(lblCodigo->text());
    if (valor("DES_CONFIGURACAO").isNull() || valor("DES_CONFIGURACAO").toString().trimmed().isEmpty())
        validacao(lblDescricao->text());
    // A number is one layout: another row of this user, form and view with it is refused
    // here, before the database would update or delete both rows by the same key.
    const int f = ds->fieldIndex(QStringLiteral("CONTADOR"));
    // When inserting, every stored row is compared. When editing, the row under edit is skipped.
    // For example, rows numbered 0 and 2 exist and a new row with 2 is refused.
    const int atual = ds->state() == DataSet::State::Insert ? -1 : ds->recNo();
    for (int r = 0; r < ds->recordCount(); ++r) {
        if (r != atual && !ds->value(r, f).isNull() && ds->value(r, f).toInt() == contador.toInt()) {
            ui().message(UiServices::Kind::Error,
                         texto("Já existe uma configuração com o código %1!", "¡Ya existe una configuración con el "
                                                                               "código %1!")
                             .arg(contador.toInt()),
                         UiServices::Buttons::Ok);
            abortSilently();
        }
    }
}

void TfrmMntcxDBGridConfiguracao::cdsConfiguracaoAfterPost()
{
    // A positive result is taken as a failed apply.
    if (cdsConfiguracao->applyUpdates(-1) > 0) {
        // What was typed stays in the row, open for correction or another post; whatever
        // posted it (a move to another row, closing the form) stops here.
        cdsConfiguracao->Edit();
        ui().message(UiServices::Kind::Error,
                     texto("Não foi possível gravar a configuração!", "¡No fue posible grabar la configuración!")
                         + QLatin1Char('\n') + cdsConfiguracao->applyErrors().join(QLatin1Char('\n')),
                     UiServices::Buttons::Ok);
        abortSilently();
    }
}

void TfrmMntcxDBGridConfiguracao::cdsConfiguracaoAfterDelete()
{
    if (cdsConfiguracao->applyUpdates(-1) > 0) {
        // The errors are copied before cancelUpdates runs, and the message is shown afterwards.
        const QStringList erros = cdsConfiguracao->applyErrors();
        cdsConfiguracao->cancelUpdates();
        ui().message(UiServices::Kind::Error,
                     texto("Não foi possível excluir a configuração!", "¡No fue posible excluir la configuración!")
                         + QLatin1Char('\n') + erros.join(QLatin1Char('\n')),
                     UiServices::Buttons::Ok);
    }
}

void TfrmMntcxDBGridConfiguracao::cdsConfiguracaoAfterCancel()
{
    // Only runs cancelUpdates when changes are pending.
    if (cdsConfiguracao->changeCount() > 0)
        cdsConfiguracao->cancelUpdates();
}

void TfrmMntcxDBGridConfiguracao::sdsConfiguracaoAfterOpen()
{
    // Every field is written on update; the key fields below also get where and key.
    for (int f = 0; f < sdsConfiguracao->fieldCount(); ++f)
        sdsConfiguracao->setProviderFlags(sdsConfiguracao->fieldDefs().at(f).name, pfInUpdate);
    for (const char *k : kCampos)
        sdsConfiguracao->setProviderFlags(QLatin1String(k), pfInUpdate | pfInWhere | pfInKey);
}

void TfrmMntcxDBGridConfiguracao::btnAbrirConfiguracaoClick()
{
    ClientDataSet *ds = cdsConfiguracao;
    // Nothing to apply on an empty list or a row without a number.
    if (!ds->active() || ds->isEmpty())
        return;
    const QVariant contador = ds->recordValue(ds->fieldIndexOrThrow(QStringLiteral("CONTADOR")));
    if (contador.isNull())
        return;
    TcxDBGridKVO *g = grade();
    NaVistaDoForm naVista(g, m_nomeVista);
    g->setContador(contador.toInt());
    // RestauraPadraoGrid may show the view the layout was saved from; its result, false when there
    // is no data path, is not checked here.
    g->RestauraPadraoGrid();
    // The view the layout chose stays shown instead of the earlier one coming back.
    naVista.fica();
    // The grid's Contador now equals this row's number, the same condition dtsCadastroDataChange
    // uses.
    btnOutrasConfiguracoes->setEnabled(true);
}

void TfrmMntcxDBGridConfiguracao::btnImpGridClick()
{
    TcxDBGridKVO *g = grade();
    NaVistaDoForm naVista(g, m_nomeVista);
    // Taken from the form's view, which naVista has just shown if another one was up; the other
    // view comes back when naVista ends.
    QByteArray documento = g->DocumentoLayout();
    // With another view shown, the layout names it, as a save from that view does.
    if (GridView *outra = naVista.outraVista())
        documento = BlocoConfiguracao::comVistaAtiva(documento, outra->Name());
    // Puts the row into edit mode first if needed, so the document can be stored; it is saved only
    // when the row is posted.
    if (!cdsConfiguracao->editing())
        cdsConfiguracao->Edit();
    cdsConfiguracao->setFieldByName(QStringLiteral("CONFIGURACAO"), documento);
}

void TfrmMntcxDBGridConfiguracao::btnLimparConfiguracaoClick()
{
    grade()->LimpaConfiguracao();
}

void TfrmMntcxDBGridConfiguracao::btnOutrasConfiguracoesClick()
{
    TcxDBGridKVO *g = grade();
    NaVistaDoForm naVista(g, m_nomeVista);
    GridView *view = g->activeView();
    // The chart's options for a chart view, the group footers' for a table view.
    if (GridChartView *grafico = graficoDe(view)) {
        pnlGrafico->setVisible(true);
        pnlSumarizacaoGrupo->setVisible(false);
        int indice = 0;
        // Maps the column diagram's value position to the list's item index; any other value
        // leaves item 0.
        switch (grafico->DiagramColumn.Values.CaptionPosition) {
        case cdvcpNone: indice = 0; break;
        case cdvcpCenter: indice = 1; break;
        case cdvcpInsideBase: indice = 2; break;
        case cdvcpInsideEnd: indice = 3; break;
        case cdvcpOutsideEnd: indice = 4; break;
        }
        cbxGrafPosValLegenda->setCurrentIndex(indice);
    } else {
        pnlGrafico->setVisible(false);
        if (GridTableView *tabela = tabelaDe(view)) {
            pnlSumarizacaoGrupo->setVisible(true);
            // Maps the footer option to item 0..2. A value outside these three leaves the item
            // FormShow chose.
            switch (tabela->OptionsView.GroupFooters) {
            case gfInvisible: cbxExibirSumarizaGrupo->setCurrentIndex(0); break;
            case gfAlwaysVisible: cbxExibirSumarizaGrupo->setCurrentIndex(1); break;
            case gfVisibleWhenExpanded: cbxExibirSumarizaGrupo->setCurrentIndex(2); break;
            }
        }
    }
    // Without a stored layout, the grid's present one is taken first.
    ClientDataSet *ds = cdsConfiguracao;
    const int campo = ds->fieldIndexOrThrow(QStringLiteral("CONFIGURACAO"));
    // Importing first means the colours below come from a document even on a row that had none.
    if (ds->isEmpty() || ds->recordValue(campo).isNull())
        btnImpGridClick();
    // The colours of the stored layout (the button face where it names none).
    const QByteArray documento = ds->recordValue(campo).toByteArray();
    auto cor = [&](const char *tag) {
        QString t = TcxDBGridKVO::ObtemTagConfiguracao(documento, QLatin1String(tag));
        // A missing or blank tag shows the button face colour.
        if (t.trimmed().isEmpty())
            t = QStringLiteral("clBtnFace");
        return VclColor::stringToColor(t);
    };
    pnlCorCabecalho->setColor(cor("COR-BKG-TITULO"));
    pnlCorTotais->setColor(cor("COR-BKG-TOTTITULO"));
    pnlCorGrupo->setColor(cor("COR-BKG-GRUPO"));
    pnlCorLinhaDetalhe->setColor(cor("COR-BKG-LINHA"));
    // The dialog that lends the options panel, centred on the screen.
    auto *janela = new QDialog(this);
    // mform lets btnAplicarClick and btnCancelarClick close this dialog.
    mform = janela;
    janela->setWindowTitle(windowTitle());
    janela->setFixedSize(pnlConfiguracoes->width() + 2, pnlConfiguracoes->height() + 2);
    // Centred on the form's screen, or on an assumed 1024 by 768 area without one. For example, on
    // a 1920 by 1080 screen the 227 by 326 dialog is placed at 847, 377.
    const QRect tela = screen() ? screen()->geometry() : QRect(0, 0, 1024, 768);
    janela->move(tela.width() / 2 - janela->width() / 2, tela.height() / 2 - janela->height() / 2);
    // The panel goes into it while it is open ...
    pnlConfiguracoes->setParent(janela);
    pnlConfiguracoes->move(1, 1);
    pnlConfiguracoes->setVisible(true);
    // Runs as the function ends, by return or by exception, so the panel is never left inside a
    // deleted dialog.
    struct Devolve
    {
        TfrmMntcxDBGridConfiguracao *form;
        QDialog *janela;
        ~Devolve()
        {
            // ... and back to the form when it closes, however it closes.
            form->pnlConfiguracoes->hide();
            form->pnlConfiguracoes->setParent(form);
            delete janela;
        }
    } devolve{this, janela};
    ui().execDialog(*janela);
}

void TfrmMntcxDBGridConfiguracao::pnlCorClick(TPanelCor *swatch)
{
    QColor cor = VclColor::toQColor(swatch->Color(), QApplication::palette().color(QPalette::Button));
    // Starts from the swatch's colour; only a confirmed choice changes it, stored from its red,
    // green and blue.
    if (ui().chooseColor(cor))
        swatch->setColor(VclColor::fromRgb(cor.red(), cor.green(), cor.blue()));
}

void TfrmMntcxDBGridConfiguracao::btnAplicarClick()
{
    TcxDBGridKVO *g = grade();
    NaVistaDoForm naVista(g, m_nomeVista);
    // The colours go to the grid's styles.
    g->cxEstiloTitulo->setColor(pnlCorCabecalho->Color());
    g->cxEstiloGrupo->setColor(pnlCorGrupo->Color());
    g->cxEstiloLinha->setColor(pnlCorLinhaDetalhe->Color());
    g->cxEstiloTotalTitulo->setColor(pnlCorTotais->Color());
    GridView *view = g->activeView();
    auto escolha = [](QComboBox *lista) { return lista->findText(lista->currentText(), Qt::MatchExactly); };
    // The group footers of a table view.
    if (GridTableView *tabela = tabelaDe(view)) {
        switch (escolha(cbxExibirSumarizaGrupo)) {
        case 0: tabela->OptionsView.GroupFooters = gfInvisible; break;
        case 1: tabela->OptionsView.GroupFooters = gfAlwaysVisible; break;
        case 2: tabela->OptionsView.GroupFooters = gfVisibleWhenExpanded; break;
        default: break;
        }
    }
    // The values' position of a chart view.
    if (GridChartView *grafico = graficoDe(view)) {
        const int indice = escolha(cbxGrafPosValLegenda);
        // Codes 0..4 only. The chosen code is also kept as the chart-legend style's tag.
        if (indice >= 0 && indice <= 4) {
            TcxDBGridKVO::AplicaPosicaoLegenda(grafico, indice);
            g->cxEstiloGraficoLegenda->setTag(indice);
        }
    }
    // The view takes the styles, and the row the layout that results.
    g->AjustaPropriedadesDefault(false);
    btnImpGridClick();
    // Closes the options dialog as accepted; the row stays in edit until it is posted.
    if (mform)
        mform->accept();
}

void TfrmMntcxDBGridConfiguracao::btnCancelarClick()
{
    // Applies the row's stored layout to the grid again, before the row's edits are dropped.
    btnAbrirConfiguracaoClick();
    if (cdsConfiguracao->editing())
        cdsConfiguracao->cancel();
    if (mform)
        mform->reject();
}
