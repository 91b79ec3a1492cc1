/*
 * Provides the main window of a database lock manager. It opens a connection for the chosen
 * database kind, lists blocking sessions through a SessaoLock into cdsLock, and shows them in one
 * grid whose second level shows chains: the heads, then up to eight nested levels of waiting
 * sessions. Sessions are ended or their commands cancelled either all at once with "Elimina Lock"
 * or one by one from a row's context menu; each kill or cancel is confirmed and logged through
 * RegistroEliminacoes. Every command runs through guarded, withContext and an EmComando counter,
 * which lets the optional timed refresh in the status bar wait while a command, modal box or popup
 * is open. The constructor builds the widgets before the data chain that wires them; conexao.dat
 * is read on the first show.
 */
#include "Unit1.h"

#include "ButtonImages.h"
#include "Bloqueadores.h"
#include "Cadeias.h"
#include "ClientDataSet.h"
#include "ConexaoDat.h"
#include "RegistroEliminacoes.h"
#include "SessaoLock.h"
#include "TipoBanco.h"
#include "ConnectFailure.h"
#include "DataSetProvider.h"
#include "DataSource.h"
#include "Error.h"
#include "ErrorGuard.h"
#include "GridColumn.h"
#include "GridControl.h"
#include "GridStyle.h"
#include "GridDataController.h"
#include "GridTableView.h"
#include "TableViewModel.h"
#include "KVOUtils.h"
#include "SQLConnection.h"
#include "SQLDataSet.h"
#include "UiServices.h"
#include "cxDBGridKVO.h"
#include "cxDBGridPanelKVO.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyleOptionFocusRect>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTimer>
#include <QToolButton>
#include <QApplication>
#include <QDir>

#include <functional>

namespace {

// A raised panel with a one-pixel frame. The object name is set for lookups and saved layouts.
QFrame *makePanel(QWidget *parent, const char *name)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setLineWidth(1);
    return panel;
}

// adjustSize runs before move, so the label's size fits its text. Placement is absolute and never
// changed by layoutControls.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->adjustSize();
    label->move(x, y);
    return label;
}

// A large button with its image above its caption, the two centred together.
class ImageButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

protected:
    // The style draws the button frame with its text and icon cleared, so the frame looks native.
    // The icon and caption are then painted by hand as one centred block.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.text.clear();
        option.icon = QIcon();
        painter.drawComplexControl(QStyle::CC_ToolButton, option);

        const QSize image = iconSize();
        const QFontMetrics metrics(font());
        const int gap = 6;
        // Worked: height 134, icon 32, gap 6 and font height 13 give top (134 - 51) / 2 = 41. The
        // icon is drawn at y 41 and the text row at y 79.
        const int top = (height() - (image.height() + gap + metrics.height())) / 2;
        const QRect imageRect((width() - image.width()) / 2, top, image.width(), image.height());
        icon().paint(&painter, imageRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        const QRect textRect(0, top + image.height() + gap, width(), metrics.height());
        painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter, text());
        // The focus frame surrounds the caption, inset 8 pixels on each side and grown 2 pixels
        // above and below, instead of the whole button.
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = textRect.adjusted(8, -2, -8, 2);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
};

QToolButton *makeImageButton(QWidget *parent, const char *name, const QString &text, const QImage &image)
{
    auto *button = new ImageButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::StrongFocus);
    // Each image button starts disabled. btnAbriBDClick enables "Consulta Lock" after connecting,
    // and a non-empty list enables "Elimina Lock".
    button->setEnabled(false);
    return button;
}

// Counts a command while it runs, nested event loops included.
struct EmComando
{
    // Refers to the form's m_comandos. Copying is deleted so one scope can never decrement the
    // counter twice.
    int &n;
    explicit EmComando(int &contador) : n(contador) { ++n; }
    ~EmComando() { --n; }
    EmComando(const EmComando &) = delete;
    EmComando &operator=(const EmComando &) = delete;
};

// "1 cabeça", "2 cabeças".
QString conta(int n, const char *um, const char *varios)
{
    // Only 1 takes the singular: 0 gives "0 cabeças".
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? um : varios));
}

// The presented row of a model index of the view, or -1.
int linhaDoIndice(const GridTableView &v, const QModelIndex &indice)
{
    // A linear search over the shown rows. Both the row and the parent must match because the
    // model has rows nested under others.
    if (!indice.isValid())
        return -1;
    for (int r = 0; r < v.rowCountShown(); ++r) {
        const QModelIndex i = v.rowIndex(r);
        if (i.row() == indice.row() && i.parent() == indice.parent())
            return r;
    }
    return -1;
}

} // namespace

// Order matters: createControls makes the widgets that createDataChain binds and connects, and
// layoutControls sets the geometry the minimum size is computed from.
TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Gerenciador de Lock"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button)); // clBtnFace
    setPalette(pal);
    setAutoFillBackground(true);

    createControls();
    createDataChain();
    resize(643, 449);
    // Worked minimum width: edtBaseDados ends at x 256, so 256 + 1 + 8 + 317 + 1 = 583. The
    // minimum height is the top panel's 138, plus 120 for grid rows, plus the 41-pixel button
    // panel and the status bar.
    layoutControls();
    // The smallest size at which every control of the top area is whole (the two command
    // buttons right of the fields) and the grid keeps a few rows in view.
    setMinimumSize(edtBaseDados->geometry().right() + 1 + 8 + Panel3->width() + 1,
                   Panel1->height() + 120 + pnlBotaoCxGrid->height() + bar->sizeHint().height());
    // Sets the default user and password; FormShow can replace them from conexao.dat.
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::createControls()
{
    Panel1 = makePanel(this, "Panel1");
    Label1 = makeLabel(Panel1, "Label1", QStringLiteral("Banco de Dados"), 16, 9);
    lblSituacao = makeLabel(Panel1, "lblSituacao", QStringLiteral("[Fechado]"), 112, 9);
    {
        QPalette p = lblSituacao->palette();
        p.setColor(QPalette::WindowText, QColor(0xFF, 0, 0)); // clRed
        lblSituacao->setPalette(p);
        QFont f(QStringLiteral("Tahoma"));
        f.setPointSize(8);
        // Setting the pixel size after the point size makes 11 pixels the size in effect.
        f.setPixelSize(11);
        lblSituacao->setFont(f);
    }
    cbxBD = new QComboBox(Panel1);
    cbxBD->setObjectName(QStringLiteral("cbxBD"));
    cbxBD->setEditable(false);
    cbxBD->addItems({QStringLiteral("Oracle"), QStringLiteral("SQL Server"), QStringLiteral("PostgreSQL")});
    // Leaving no kind selected makes btnAbriBDClick open the designed connection as it stands.
    cbxBD->setCurrentIndex(-1);
    cbxBD->setGeometry(16, 25, 145, 21);

    btnAbriBD = new QPushButton(QStringLiteral("Abrir B.D."), Panel1);
    btnAbriBD->setObjectName(QStringLiteral("btnAbriBD"));
    btnAbriBD->setGeometry(180, 19, 75, 25);

    Label4 = makeLabel(Panel1, "Label4", QStringLiteral("Base de Dados"), 16, 50);
    // The default text can be replaced by FormShow from conexao.dat.
    edtBaseDados = new QLineEdit(QStringLiteral("c:\\base\\vestra\\vestra.gdb"), Panel1);
    edtBaseDados->setObjectName(QStringLiteral("edtBaseDados"));
    edtBaseDados->setGeometry(16, 66, 241, 21);

    Label2 = makeLabel(Panel1, "Label2", QStringLiteral("Usuário Oracle"), 16, 95);
    edtUsuarioOracle = new QLineEdit(QStringLiteral("KVO"), Panel1);
    edtUsuarioOracle->setObjectName(QStringLiteral("edtUsuarioOracle"));
    edtUsuarioOracle->setGeometry(16, 111, 241, 21);

    Panel3 = makePanel(Panel1, "Panel3");
    btnConsultaLock = makeImageButton(Panel3, "btnConsultaLock", QStringLiteral("Consulta Lock"),
                                      ButtonImages::consultaLock());
    btnEliminaLock = makeImageButton(Panel3, "btnEliminaLock", QStringLiteral("Elimina Lock"),
                                     ButtonImages::eliminaLock());

    Panel2 = makePanel(this, "Panel2");
    Panel2->setFrameShape(QFrame::NoFrame);
    // Child geometry here is left to layoutControls, which sizes the grid, the button panel and
    // the status bar from the window.
    cxdbgrdkvoLock = new TcxDBGridKVO(Panel2);
    cxdbgrdkvoLock->setObjectName(QStringLiteral("cxdbgrdkvoLock"));
    pnlBotaoCxGrid = makePanel(Panel2, "pnlBotaoCxGrid");
    cxdbgrdpnlkvo1 = new TcxDBGridPanelKVO(pnlBotaoCxGrid);
    cxdbgrdpnlkvo1->setObjectName(QStringLiteral("cxdbgrdpnlkvo1"));
    cxdbgrdpnlkvo1->setGeometry(11, 6, 310, 33);

    bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("bar"));
    bar->setSizeGripEnabled(true);
    // Must run here: criaVistaCadeias, called later from createDataChain, connects to btnCadeias,
    // which this creates.
    criaBarraDeStatus();

    // Tab order inside the top panel
    setTabOrder(cbxBD, btnAbriBD);
    setTabOrder(btnAbriBD, edtBaseDados);
    setTabOrder(edtBaseDados, btnConsultaLock);
    setTabOrder(btnConsultaLock, btnEliminaLock);
    setTabOrder(btnEliminaLock, edtUsuarioOracle);

    // Each command's error box opens with a line saying what failed; the driver's or the
    // server's own text follows.
    connect(btnAbriBD, &QPushButton::clicked, this, guarded([this] {
        // Keeps m_comandos above zero for the whole command, message boxes included, so
        // atualizacaoAutomatica waits instead of refreshing mid-command.
        EmComando emComando(m_comandos);
        withContext(SQLConnection->connected() ? QStringLiteral("Não foi possível fechar o banco de dados.")
                                               : QStringLiteral("Não foi possível abrir o banco de dados."),
                    [this] { btnAbriBDClick(); });
    }));
    connect(btnConsultaLock, &QToolButton::clicked, this, guarded([this] {
        // Same pattern as the open button: guarded catches what escapes, and withContext puts the
        // failing step's line above the server's text.
        EmComando emComando(m_comandos);
        withContext(QStringLiteral("Não foi possível consultar os bloqueios."), [this] { btnConsultaLockClick(); });
    }));
    connect(btnEliminaLock, &QToolButton::clicked, this, guarded([this] {
        EmComando emComando(m_comandos);
        withContext(QStringLiteral("Não foi possível eliminar os bloqueios."), [this] { btnEliminaLockClick(); });
    }));
    // F5 lists again whenever "Consulta Lock" may.
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 clicks only when the button itself could be clicked, so it follows the connection state
    // without tracking it separately.
    connect(f5, &QShortcut::activated, this, [this] {
        if (btnConsultaLock->isEnabled() && btnConsultaLock->isVisible())
            btnConsultaLock->click();
    });
}

void TForm1::menuDaLinha(const QPoint &posicao)
{
    // No menu while a command, modal box or popup is open, or while the list is closed, so the
    // menu never acts on a list being replaced.
    if (ocupado() || !SQLConnection->connected() || !cdsLock->active())
        return;
    GridTableView *v = cxgrdbtblvwLock;
    const int linha = linhaDoIndice(*v, v->indexAt(posicao));
    // Maps the clicked shown row to its record. A click below the last row, or on a row without a
    // record, gives no menu.
    const int registro = linha >= 0 ? v->rowRecord(linha) : -1;
    if (registro < 0)
        return;
    // Only rows whose session blocks another get a menu; SessaoLock decides which record holds a
    // blocker.
    const auto bloqueador = m_sessao->bloqueadorDaLinha(registro);
    if (!bloqueador)
        return;
    // The clicked row becomes current before the menu opens, so the row acted on is the one shown
    // selected.
    v->setCurrentIndex(v->indexAt(posicao));
    abreMenuDaSessao(v, posicao, *bloqueador, true);
}

void TForm1::menuDaCadeia(const QPoint &posicao)
{
    if (ocupado() || !SQLConnection->connected() || !cdsLock->active())
        return;
    GridTableView *v = cxgrdbtblvwCadeias;
    const QModelIndex indice = v->indexAt(posicao);
    if (!indice.isValid())
        return;
    // A head's row, or a waiting session's row at any level; the header rows have no session.
    const auto tipo = TableViewModel::RowKind(indice.data(TableViewModel::RowKindRole).toInt());
    // Head rows read their session from cdsCabecas and waiting rows from cdsEsperas. Any other row
    // kind, such as a header, gets no menu.
    ClientDataSet *ds = tipo == TableViewModel::RowKind::Data ? cdsCabecas
        : tipo == TableViewModel::RowKind::Detail             ? cdsEsperas
                                                              : nullptr;
    const int registro = indice.data(TableViewModel::RecordRole).toInt();
    // The record must be inside the data set it was taken from. A stale index after a refresh
    // falls outside that range and is ignored.
    if (!ds || registro < 0 || registro >= ds->recordCount())
        return;
    const QString sessao = ds->value(registro, ds->fieldIndex(QStringLiteral("sessao"))).toString();
    v->setCurrentIndex(indice);
    // The row's own session: ended or cancelled only when it blocks another (the re-check
    // before the statement asks the same).
    for (const Bloqueadores::Bloqueador &b : m_sessao->bloqueadores())
        if (b.sessao == sessao) {
            // A session found among the current blockers gets the same menu as in the list, with
            // its actions available.
            abreMenuDaSessao(v, posicao, b, true);
            return;
        }
    // A session that blocks nobody gets a Bloqueador holding only its session. With bloqueia false
    // both actions are shown disabled.
    Bloqueadores::Bloqueador esperando;
    esperando.sessao = sessao;
    abreMenuDaSessao(v, posicao, esperando, false);
}

void TForm1::abreMenuDaSessao(GridTableView *v, const QPoint &posicao, const Bloqueadores::Bloqueador &bloqueador,
                              bool bloqueia)
{
    // WA_DeleteOnClose frees the menu once it closes. The actions capture the blocker by value
    // because popup returns at once and this call ends before any choice is made.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("menuDaLinha"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool protegida = !bloqueador.protegidaPor.isEmpty();
    // The actions are enabled only for a real session that blocks another and reports a command; a
    // protected session disables them as well.
    const bool sessao = bloqueia && !bloqueador.naoSessao && !bloqueador.comando.isEmpty();
    QAction *eliminar = menu->addAction(QStringLiteral("Eliminar esta sessão"));
    eliminar->setObjectName(QStringLiteral("acaoEliminarSessao"));
    eliminar->setEnabled(sessao && !protegida);
    connect(eliminar, &QAction::triggered, this, guarded([this, bloqueador] {
        EmComando emComando(m_comandos);
        withContext(QStringLiteral("Não foi possível eliminar a sessão."), [&] { agirNoBloqueador(bloqueador, false); });
    }));
    // The cancel entry appears when the database kind has a cancel statement for this session. For
    // a blocker that is not a session it appears too, disabled, so the menu shows what is missing.
    if (!m_sessao->tipo().instrucaoCancelar(bloqueador.sessao).isEmpty() || bloqueador.naoSessao) {
        QAction *cancelar = menu->addAction(QStringLiteral("Cancelar o comando"));
        cancelar->setObjectName(QStringLiteral("acaoCancelarComando"));
        cancelar->setEnabled(sessao && !protegida);
        connect(cancelar, &QAction::triggered, this, guarded([this, bloqueador] {
            EmComando emComando(m_comandos);
            withContext(QStringLiteral("Não foi possível cancelar o comando."), [&] { agirNoBloqueador(bloqueador, true); });
        }));
    }
    // At most one disabled explanation line is added. A protected session is explained first, then
    // a non-session, then a session that blocks nobody.
    if (protegida) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Protegida por NUNCA_ELIMINAR=%1").arg(bloqueador.protegidaPor))->setEnabled(false);
    } else if (bloqueador.naoSessao) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Não é uma sessão: %1").arg(bloqueador.descricao))->setEnabled(false);
    } else if (!bloqueia) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Não bloqueia outra sessão"))->setEnabled(false);
    }
    // popup does not block, so handlers run later through the connected actions.
    menu->popup(v->viewport()->mapToGlobal(posicao));
}

void TForm1::agirNaSessao(int linhaVisivel, bool cancelar)
{
    // By record: a record without a blocker does nothing.
    if (const auto bloqueador = m_sessao->bloqueadorDaLinha(linhaVisivel))
        agirNoBloqueador(*bloqueador, cancelar);
}

void TForm1::agirNoBloqueador(const Bloqueadores::Bloqueador &b, bool cancelar)
{
    // Empty fields show "-". The others are flattened to one line and cut to 400 characters, so a
    // long statement cannot stretch the confirmation box.
    const auto linhaOuTraco = [](const QString &t) { return t.isEmpty() ? QStringLiteral("-") : t.simplified().left(400); };
    const QString pergunta = (cancelar ? QStringLiteral("Cancelar o comando da sessão %1?") : QStringLiteral("Eliminar a sessão %1?"))
                                 .arg(b.sessao)
        + QStringLiteral("\n\nLogin: %1\nMáquina: %2\nPrograma: %3\nExecuta: %4")
              .arg(linhaOuTraco(b.login), linhaOuTraco(b.maquina), linhaOuTraco(b.programa), linhaOuTraco(b.instrucao));
    // Any answer other than Yes leaves without touching the session or the log.
    if (ui().message(UiServices::Kind::Confirmation, pergunta, UiServices::Buttons::YesNo) != UiServices::Answer::Yes)
        return;
    BusyCursor cursor;
    RegistroEliminacoes registro;
    // Given to SessaoLock and called only when the log cannot be written. Yes goes on without a
    // log entry, and No stops the kill or cancel.
    const auto semRegistro = [&registro](const QString &erro) {
        return ui().message(UiServices::Kind::Confirmation,
                            QStringLiteral("Não foi possível gravar o registro de eliminações em %1:\n%2\n\n"
                                           "Continuar mesmo assim, sem registro?")
                                .arg(QDir::toNativeSeparators(registro.caminho()), erro),
                            UiServices::Buttons::YesNo)
            == UiServices::Answer::Yes;
    };
    // A cancel takes one blocker, and a kill is a one-element list through the same elimina used
    // by "Elimina Lock".
    const SessaoLock::Walk walk = cancelar ? m_sessao->cancela(b, registro, semRegistro)
                                           : m_sessao->elimina({b}, registro, semRegistro);
    // A first result other than "feito" shows its message and skips the refresh, so the list stays
    // as it was.
    if (!walk.resultados.isEmpty() && walk.resultados.constFirst().resultado != u"feito")
        ui().message(UiServices::Kind::Information, walk.resultados.constFirst().mensagem, UiServices::Buttons::Ok);
    if (walk.resultados.isEmpty() || walk.resultados.constFirst().resultado != u"feito")
        return;
    // A pause of 1 s after a cancel and 3 s after a kill before the list is read again, when the
    // state is expected to have settled.
    ui().pause(cancelar ? 1000 : 3000);
    atualizaLista();
}

void TForm1::criaBarraDeStatus()
{
    lblResumo = new QLabel(bar);
    lblResumo->setObjectName(QStringLiteral("lblResumo"));
    bar->addWidget(lblResumo, 1);
    chkAtualizar = new QCheckBox(QStringLiteral("Atualizar a cada"), bar);
    chkAtualizar->setObjectName(QStringLiteral("chkAtualizar"));
    chkAtualizar->setChecked(false);
    spnAtualizar = new QSpinBox(bar);
    spnAtualizar->setObjectName(QStringLiteral("spnAtualizar"));
    // Range 1 to 3600 s, default 30. The timer period is value × 1000 ms, so 30 gives 30000.
    spnAtualizar->setRange(1, 3600);
    spnAtualizar->setValue(30);
    auto *segundos = new QLabel(QStringLiteral("s"), bar);
    btnCadeias = new QToolButton(bar);
    btnCadeias->setObjectName(QStringLiteral("btnCadeias"));
    btnCadeias->setText(QStringLiteral("Ver cadeias"));
    btnCadeias->setCheckable(true);
    btnCadeias->setAutoRaise(true);
    btnCadeias->setToolTip(QStringLiteral("Mostra os bloqueadores que encabeçam as cadeias e, sob cada um, "
                                          "as sessões que esperam por ele"));
    bar->addPermanentWidget(btnCadeias);
    bar->addPermanentWidget(chkAtualizar);
    bar->addPermanentWidget(spnAtualizar);
    bar->addPermanentWidget(segundos);

    m_timerAtualiza = new QTimer(this);
    m_timerAtualiza->setObjectName(QStringLiteral("timerAtualiza"));
    connect(m_timerAtualiza, &QTimer::timeout, this, [this] { atualizacaoAutomatica(); });
    // Ticking starts the timer with the current period, and unticking stops it.
    connect(chkAtualizar, &QCheckBox::toggled, this, [this](bool ligado) {
        if (ligado)
            m_timerAtualiza->start(spnAtualizar->value() * 1000);
        else
            m_timerAtualiza->stop();
    });
    // A new value restarts the timer with the new period only while auto-refresh is on; otherwise
    // it waits for the next tick.
    connect(spnAtualizar, &QSpinBox::valueChanged, this, [this](int n) {
        if (chkAtualizar->isChecked())
            m_timerAtualiza->start(n * 1000);
    });
}

bool TForm1::ocupado() const
{
    // An open popup counts, so a visible context menu also holds off timed refreshes.
    return m_comandos > 0 || QApplication::activeModalWidget() || QApplication::activePopupWidget();
}

void TForm1::atualizacaoAutomatica()
{
    // A tick still pending after the box was unticked does nothing.
    if (!chkAtualizar->isChecked())
        return;
    if (ocupado()) {
        // Soon again, not a whole period later.
        m_timerAtualiza->start(250);
        return;
    }
    // The full period is restarted before the refresh, so the next tick is counted from now and
    // not from when the refresh ends.
    m_timerAtualiza->start(spnAtualizar->value() * 1000);
    if (!btnConsultaLock->isEnabled() || !SQLConnection->connected())
        return;
    // Counted as a command, so a box opened during the refresh holds off another tick.
    EmComando emComando(m_comandos);
    QString erro;
    try {
        atualizaLista();
    } catch (const KvoError &e) {
        erro = e.message();
    } catch (const std::exception &e) {
        erro = QString::fromUtf8(e.what());
    }
    // Errors are not shown in a box, because one could appear at every period. The error and its
    // time go to the status bar instead, and the last good list stays on screen.
    if (erro.isEmpty())
        return;
    // No box every few seconds: the error in the status bar, the last list kept.
    erro = erro.simplified();
    // An empty m_horaLista means no list was made yet, so the message does not name the time of a
    // list.
    const QString texto = m_horaLista.isEmpty()
        ? QStringLiteral("Falha ao atualizar às %1: %2").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), erro)
        : QStringLiteral("Falha ao atualizar às %1 (a lista é das %2): %3")
              .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), m_horaLista, erro);
    lblResumo->setText(texto);
    lblResumo->setToolTip(texto);
}

QString TForm1::chaveDaLinha(int linhaVisivel) const
{
    QStringList valores;
    // Out of range gives an empty key, which callers take as "no row to find again".
    if (linhaVisivel < 0 || linhaVisivel >= cdsLock->recordCount())
        return QString();
    for (const QString &campo : m_sessao->tipo().camposLinha()) {
        const int f = cdsLock->fieldIndex(campo);
        // A field named by the kind but absent from the data adds an empty value, so the key keeps
        // one slot per field.
        valores << (f < 0 ? QString() : cdsLock->value(linhaVisivel, f).toString().trimmed());
    }
    // Joined with U+001F: two row fields holding 12 and 7 give "12", U+001F, "7". Trimming makes
    // padded and unpadded values equal.
    return valores.join(u'\x1f');
}

void TForm1::atualizaLista()
{
    const TipoBanco &tipo = TipoBanco::doIndice(cbxBD->currentIndex());
    // A closed list, or a kind changed since the columns were built, needs new columns, so the
    // full query runs instead of an in-place refresh.
    if (!cdsLock->active() || m_listaTipo != &tipo) {
        btnConsultaLockClick();
        return;
    }
    GridTableView *v = cxgrdbtblvwLock;
    m_sessao->setTipo(tipo);
    // What the user sees: the row chosen (by its session), the scroll position.
    const int linha = linhaDoIndice(*v, v->currentIndex());
    const int registro = linha >= 0 ? v->rowRecord(linha) : -1;
    const QString chave = registro >= 0 ? chaveDaLinha(registro) : QString();
    const int coluna = v->currentIndex().column();
    const int rolagemV = v->verticalScrollBar()->value();
    const int rolagemH = v->horizontalScrollBar()->value();

    // Rows that changed in place keep the view as it is; rows rebuilt (many changed, rows
    // came or went) are laid out at once and the user's row and scroll position put back.
    bool refeita = false;
    // Either signal marks the rows as rebuilt. Changes made in place raise neither, so the view is
    // left alone then.
    const QMetaObject::Connection reinicio =
        connect(v->model(), &QAbstractItemModel::modelReset, this, [&refeita] { refeita = true; });
    const QMetaObject::Connection rearranjo =
        connect(v->model(), &QAbstractItemModel::layoutChanged, this, [&refeita] { refeita = true; });
    // Its destructor disconnects both lambdas on every exit, exceptions from atualiza included,
    // before the local flag they write to goes out of scope.
    struct Desliga
    {
        QMetaObject::Connection a, b;
        ~Desliga()
        {
            QObject::disconnect(a);
            QObject::disconnect(b);
        }
    } desliga{reinicio, rearranjo};
    // New rows are read into cdsLeitura and applied to the list by SessaoLock.
    m_sessao->atualiza(*cdsLeitura);

    // Lays out at once so that rowCountShown and rowRecord below reflect the new rows.
    if (refeita)
        v->doItemsLayout();
    // The row is searched for only when the current row no longer holds the same session. The
    // first shown row with the saved key becomes current, in the saved column.
    if (!chave.isEmpty()) {
        const int agora = linhaDoIndice(*v, v->currentIndex());
        const int registroAgora = agora >= 0 ? v->rowRecord(agora) : -1;
        if (registroAgora < 0 || chaveDaLinha(registroAgora) != chave) {
            for (int r = 0; r < v->rowCountShown(); ++r)
                if (const int rec = v->rowRecord(r); rec >= 0 && chaveDaLinha(rec) == chave) {
                    v->selectionModel()->setCurrentIndex(v->rowIndex(r).siblingAtColumn(qMax(0, coluna)),
                                                         QItemSelectionModel::ClearAndSelect
                                                             | QItemSelectionModel::Rows);
                    break;
                }
        }
    }
    // The scroll position is written only when it moved, which spares a repaint when nothing
    // changed.
    if (v->verticalScrollBar()->value() != rolagemV)
        v->verticalScrollBar()->setValue(rolagemV);
    if (v->horizontalScrollBar()->value() != rolagemH)
        v->horizontalScrollBar()->setValue(rolagemH);
    // "Elimina Lock" follows whether the refreshed list has any rows.
    btnEliminaLock->setEnabled(!cdsLock->isEmpty());
    m_horaLista = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    mostraResumo();
    mostraCadeias();
}

void TForm1::marcaProtegidas()
{
    // Only with a protect list: the list without one costs nothing more.
    QSet<int> linhas;
    // Without a protect list the set stays empty, with no per-row lookup.
    if (!m_sessao->protecao().vazia() && cdsLock->active())
        for (int r = 0; r < cdsLock->recordCount(); ++r)
            if (const auto b = m_sessao->bloqueadorDaLinha(r); b && !b->protegidaPor.isEmpty())
                linhas.insert(r);
    // The grid's styles are asked again only when the set of protected records changed.
    // onGetContentStyle reads m_linhasProtegidas.
    if (linhas == m_linhasProtegidas)
        return;
    m_linhasProtegidas = linhas;
    cxgrdbtblvwLock->contentStylesChanged();
}

// Called after each list and each refresh, so the chain tables are rebuilt from the current
// blockers and the protected marks follow.
void TForm1::mostraCadeias()
{
    // The open rows, each by the sessions from its head down to it: when the tables are made
    // anew (heads or waits came or went), the rows that are still there open again.
    GridTableView *v = cxgrdbtblvwCadeias;
    // Declared as std::function so the lambda can call itself. It walks open rows only, depth
    // first, and passes each row with its path to faz.
    const std::function<void(const QModelIndex &, const QString &, const std::function<void(const QModelIndex &, const QString &)> &)>
        abertas = [&](const QModelIndex &pai, const QString &caminho,
                      const std::function<void(const QModelIndex &, const QString &)> &faz) {
            QAbstractItemModel *m = v->model();
            for (int r = 0; r < m->rowCount(pai); ++r) {
                const QModelIndex i = m->index(r, 0, pai);
                const auto tipo = TableViewModel::RowKind(i.data(TableViewModel::RowKindRole).toInt());
                ClientDataSet *ds = tipo == TableViewModel::RowKind::Data ? cdsCabecas
                    : tipo == TableViewModel::RowKind::Detail             ? cdsEsperas
                                                                          : nullptr;
                const int registro = i.data(TableViewModel::RecordRole).toInt();
                // Rows without a session, such as header rows, are skipped together with
                // everything under them.
                if (!ds || registro < 0 || registro >= ds->recordCount())
                    continue;
                // The path is every session from the head down to this row, each preceded by
                // U+001F. A head 51 with waiting session 77 gives U+001F 51 U+001F 77, so the same
                // session under two heads gives two paths.
                const QString aqui =
                    caminho + u'\x1f' + ds->value(registro, ds->fieldIndex(QStringLiteral("sessao"))).toString();
                faz(i, aqui);
                // The open state is read after faz, so a row that faz has just expanded is walked
                // into in the same pass.
                if (v->isExpanded(i))
                    abertas(i, aqui, faz);
            }
        };
    QSet<QString> caminhos;
    // The open paths are collected before refreshData replaces the tables and the model's indexes
    // change.
    abertas(QModelIndex(), QString(), [&](const QModelIndex &i, const QString &caminho) {
        if (v->isExpanded(i))
            caminhos.insert(caminho);
    });

    Cadeias::Tabelas t = m_sessao->cadeias();
    // Rows that did not change stay as they are: the open heads and waits stay open.
    cdsCabecas->refreshData(std::move(t.cabecas));
    // Both tables are refreshed from the same Cadeias result, so heads and waits always describe
    // one moment.
    cdsEsperas->refreshData(std::move(t.esperas));
    // The second pass expands each row whose path was open. Because the walk enters rows it has
    // just expanded, nested levels reopen in one pass.
    if (!caminhos.isEmpty())
        abertas(QModelIndex(), QString(), [&](const QModelIndex &i, const QString &caminho) {
            if (caminhos.contains(caminho) && !v->isExpanded(i))
                v->expand(i);
        });
    marcaProtegidas();
}

void TForm1::mostraResumo()
{
    // The summary comes from the blockers SessaoLock has just computed for the current list.
    const Bloqueadores::Resumo r = m_sessao->resumo();
    QStringList partes;
    partes << QStringLiteral("Lista das %1").arg(m_horaLista)
           << conta(r.sessoesBloqueadas, "sessão bloqueada", "sessões bloqueadas")
           << conta(r.bloqueadores, "bloqueador", "bloqueadores") << conta(r.cabecas, "cabeça", "cabeças");
    // A negative value means no wait to report. Otherwise it is shown with one decimal in
    // Brazilian format, so 12.5 reads "12,5".
    if (r.maiorEspera >= 0)
        partes << QStringLiteral("maior espera %1 s").arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(r.maiorEspera, 'f', 1));
    if (r.protegidas > 0)
        partes << conta(r.protegidas, "protegida (NUNCA_ELIMINAR)", "protegidas (NUNCA_ELIMINAR)");
    // The parts are joined with a middle dot. Protected sessions are listed only when there is at
    // least one.
    const QString texto = partes.join(QStringLiteral(" · "));
    lblResumo->setText(texto);
    lblResumo->setToolTip(texto);
}

// Builds the chain from the connection to the grid: SQLConnection, then sdsLock, dspLock, cdsLock
// and dtsLock. cdsLeitura shares the provider for in-place refreshes, SQL runs statements, and
// SessaoLock ties them together.
void TForm1::createDataChain()
{
    SQLConnection = new ::SQLConnection(this);
    SQLConnection->setObjectName(QStringLiteral("SQLConnection"));
    // The designed connection: the stock SQL Server driver, used when no kind is selected.
    SQLConnection->driverName = QStringLiteral("MSSQL");
    SQLConnection->connectionName = QStringLiteral("MSSQLConnection");
    SQLConnection->GetDriverFunc = QStringLiteral("getSQLDriverMSSQL");
    SQLConnection->LibraryName = QStringLiteral("dbxmss.dll");
    SQLConnection->VendorLib = QStringLiteral("sqlncli10.dll");
    // These parameters serve only the designed connection, opened when no kind is selected.
    SQLConnection->Params = QStringList{
        QStringLiteral("HostName=localhost"),
        QStringLiteral("DataBase=vestra"),
        QStringLiteral("User_Name=user"),
        QStringLiteral("Password=password"),
        QStringLiteral("BlobSize=-1"),
        QStringLiteral("ErrorResourceFile="),
        QStringLiteral("LocaleCode=0000"),
        QStringLiteral("MSSQL TransIsolation=ReadCommited"),
        QStringLiteral("OS Authentication=true"),
    };
    // Runs after every successful connect, whichever way it was opened; SQLConnectionAfterConnect
    // decides whether anything more runs.
    SQLConnection->AfterConnect = [this] { SQLConnectionAfterConnect(); };
    // A connection lost or given up on closes itself: the window says so, and "Abrir B.D."
    // connects again.
    connect(SQLConnection, &::SQLConnection::connectedChanged, this, [this](bool aberta) {
        // Only the closing transition is handled. Opening is reflected by btnAbriBDClick itself,
        // and a close from outside resets the same controls.
        if (aberta)
            return;
        btnAbriBD->setText(QStringLiteral("Abrir B.D."));
        lblSituacao->setText(QStringLiteral("[Fechado]"));
        btnConsultaLock->setEnabled(false);
        btnEliminaLock->setEnabled(false);
    });

    sdsLock = new SQLDataSet(this);
    sdsLock->setObjectName(QStringLiteral("sdsLock"));
    sdsLock->setSQLConnection(SQLConnection);
    sdsLock->GetMetadata = false;
    sdsLock->MaxBlobSize = -1;

    dspLock = new DataSetProvider(this);
    dspLock->setObjectName(QStringLiteral("dspLock"));
    dspLock->DataSet = sdsLock;
    // Lets the client set's CommandText drive the provider's query, with quoted identifiers.
    dspLock->options = DataSetProvider::poAllowCommandText | DataSetProvider::poUseQuoteChar;

    cdsLock = new ClientDataSet(this);
    cdsLock->setObjectName(QStringLiteral("cdsLock"));
    cdsLock->ProviderName = QStringLiteral("dspLock");

    dtsLock = new DataSource(this);
    dtsLock->setObjectName(QStringLiteral("dtsLock"));
    dtsLock->setDataSet(cdsLock);

    // A second client set on the same provider. atualizaLista reads into it, leaving cdsLock and
    // its view untouched until SessaoLock applies the changes.
    cdsLeitura = new ClientDataSet(this);
    cdsLeitura->setObjectName(QStringLiteral("cdsLeitura"));
    cdsLeitura->ProviderName = QStringLiteral("dspLock");

    SQL = new SQLDataSet(this);
    SQL->setObjectName(QStringLiteral("SQL"));
    SQL->setSQLConnection(SQLConnection);
    SQL->MaxBlobSize = -1;

    // SessaoLock holds references to three children of the form. As a member it is destroyed
    // before QWidget deletes those children, so they outlive it.
    m_sessao = std::make_unique<SessaoLock>(*SQLConnection, *cdsLock, *SQL);

    // The grid and its one view
    cxdbgrdkvoLock->setUsuario(0);
    // The grid is set to language 1, the language in which the panel's export commands check
    // permission 339.
    cxdbgrdkvoLock->setContador(0);
    cxdbgrdkvoLock->setIdioma(1);
    cxdbgrdkvoLock->setSQLConnection(SQLConnection);
    cxdbgrdkvoLock->LookAndFeel.NativeStyle = false;
    cxgrdlvlDBGridKVO1Level1 = cxdbgrdkvoLock->createLevel(QStringLiteral("cxgrdlvlDBGridKVO1Level1"));
    cxgrdbtblvwLock = cxdbgrdkvoLock->createTableView(QStringLiteral("cxgrdbtblvwLock"));
    cxgrdbtblvwLock->setDataSource(dtsLock);
    cxgrdbtblvwLock->OptionsCustomize.ColumnFiltering = false;
    cxgrdbtblvwLock->OptionsData.editing = false;
    cxgrdbtblvwLock->OptionsData.inserting = false;
    cxgrdbtblvwLock->OptionsData.deleting = false;
    cxgrdbtblvwLock->OptionsData.deletingConfirmation = false;
    cxgrdbtblvwLock->OptionsData.cancelOnExit = false;
    cxgrdbtblvwLock->OptionsSelection.cellSelect = false;
    cxgrdbtblvwLock->OptionsSelection.invertSelect = false;
    cxgrdbtblvwLock->OptionsView.GroupByBox = false;
    cxgrdbtblvwLock->OptionsView.Indicator = true;
    // Applies the options set above in one step.
    cxgrdbtblvwLock->optionsChanged();
    cxgrdbtblvwLock->setContentStyle(cxdbgrdkvoLock->cxEstiloLinha);
    cxgrdbtblvwLock->setContentOddStyle(cxdbgrdkvoLock->cxEstiloNormal);
    cxgrdbtblvwLock->setFooterStyle(cxdbgrdkvoLock->cxEstiloTotalTitulo);
    cxgrdbtblvwLock->setGroupStyle(cxdbgrdkvoLock->cxEstiloGrupo);
    cxgrdbtblvwLock->setHeaderStyle(cxdbgrdkvoLock->cxEstiloTitulo);
    cxdbgrdkvoLock->setLevelView(cxgrdlvlDBGridKVO1Level1, cxgrdbtblvwLock);
    // A row's own commands: end its blocker, cancel what the blocker runs.
    cxgrdbtblvwLock->setContextMenuPolicy(Qt::CustomContextMenu);
    // Rows of a protected session are marked (NUNCA_ELIMINAR in conexao.dat).
    m_estiloProtegida = new GridStyle(this);
    // Used by both views' style callbacks. Protected rows use it in the list and in the chains
    // view alike.
    m_estiloProtegida->setObjectName(QStringLiteral("cxEstiloProtegida"));
    m_estiloProtegida->setColor(0x00B0E0FF); // light orange
    m_estiloNaoSessao = new GridStyle(this);
    m_estiloNaoSessao->setObjectName(QStringLiteral("cxEstiloNaoSessao"));
    m_estiloNaoSessao->setColor(0x00E0E0E0); // light grey
    // Called per record. A record not in m_linhasProtegidas gets no style of its own, which leaves
    // the normal even or odd style.
    cxgrdbtblvwLock->onGetContentStyle = [this](const GridTableView &, int registro, const GridColumn *) {
        return m_linhasProtegidas.contains(registro) ? m_estiloProtegida : nullptr;
    };
    // guarded, so an error in building the menu is shown rather than escaping the signal.
    connect(cxgrdbtblvwLock, &QWidget::customContextMenuRequested, this,
            guarded([this](const QPoint &posicao) { menuDaLinha(posicao); }));
    // The chains view is built after the list view because it reuses the grid's styles and
    // switches back to the list level at its end.
    criaVistaCadeias();

    // The command panel under the grid
    cxdbgrdpnlkvo1->setcxDBGridKVO(cxdbgrdkvoLock);
    // The panel is set to the same language as the grid.
    cxdbgrdpnlkvo1->setIdioma(1);
    cxdbgrdpnlkvo1->TipoAgrupaExpande = teGrupo;
    cxdbgrdpnlkvo1->TipoGrafico = gTodos;
    cxdbgrdpnlkvo1->RelOrientacao = PSRetrato;
    cxdbgrdpnlkvo1->SetarGraficoPadrao = true;
    cxdbgrdpnlkvo1->AjustarAPagina = false;
    cxdbgrdpnlkvo1->EncolherAPagina = false;
    cxdbgrdpnlkvo1->ImprimirUmGrupoPorPagina = false;
    cxdbgrdpnlkvo1->ImprimirBandHeaders = true;
    cxdbgrdpnlkvo1->ImprimirGroupFooters = true;
    cxdbgrdpnlkvo1->ImprimirCaption = true;
    cxdbgrdpnlkvo1->ImprimirHeaders = true;
    cxdbgrdpnlkvo1->ImprimirFooters = true;
    cxdbgrdpnlkvo1->ImprimirFilterBar = true;
    cxdbgrdpnlkvo1->HabilitarBotoesAgrupamentoAutomatico = true;
    cxdbgrdpnlkvo1->FormatoNativo = true;
    cxdbgrdpnlkvo1->setEnableDefault(true);
    cxdbgrdpnlkvo1->setEnableExcel(true);
    cxdbgrdpnlkvo1->setEnableHTML(true);
    cxdbgrdpnlkvo1->setEnableImprimir(true);
    cxdbgrdpnlkvo1->setEnableSalvarConf(true);
    cxdbgrdpnlkvo1->setEnableRestaurarConf(true);
    cxdbgrdpnlkvo1->setEnableAgrupa(false);
    cxdbgrdpnlkvo1->setEnableDesagrupa(false);
    cxdbgrdpnlkvo1->setEnableGrafico(true);
    cxdbgrdpnlkvo1->setPanelSimples(false);
    cxdbgrdpnlkvo1->setVisibleBtnGrafico(true);
    // Off here, so the panel's standard export applies, not the single-line export.
    cxdbgrdpnlkvo1->ExpExcelRegistroUnico = false;
}

void TForm1::criaVistaCadeias()
{
    // The chain tables are separate client sets with no provider, filled only from SessaoLock's
    // computed chains.
    cdsCabecas = new ClientDataSet(this);
    cdsCabecas->setObjectName(QStringLiteral("cdsCabecas"));
    cdsEsperas = new ClientDataSet(this);
    cdsEsperas->setObjectName(QStringLiteral("cdsEsperas"));
    {
        // Built from empty input, so both tables have their fields before the first list, and the
        // columns below can bind to them.
        const Cadeias::Tabelas vazias = Cadeias::monta({}, {});
        cdsCabecas->setData(vazias.cabecas);
        cdsEsperas->setData(vazias.esperas);
    }
    dtsCabecas = new DataSource(this);
    dtsCabecas->setObjectName(QStringLiteral("dtsCabecas"));
    dtsCabecas->setDataSet(cdsCabecas);

    struct Def
    {
        const char *campo;
        const char *titulo;
        const char *formato;
        int largura;
    };
    // Gives each chains view the list's options and styles, and creates its columns inside one
    // update bracket.
    const auto configura = [this](GridTableView *v, const QVector<Def> &defs) {
        v->OptionsCustomize.ColumnFiltering = false;
        v->OptionsData.editing = false;
        v->OptionsData.inserting = false;
        v->OptionsData.deleting = false;
        v->OptionsData.deletingConfirmation = false;
        v->OptionsData.cancelOnExit = false;
        v->OptionsSelection.cellSelect = false;
        v->OptionsSelection.invertSelect = false;
        v->OptionsView.GroupByBox = false;
        v->optionsChanged();
        v->setContentStyle(cxdbgrdkvoLock->cxEstiloLinha);
        v->setContentOddStyle(cxdbgrdkvoLock->cxEstiloNormal);
        v->setFooterStyle(cxdbgrdkvoLock->cxEstiloTotalTitulo);
        v->setGroupStyle(cxdbgrdkvoLock->cxEstiloGrupo);
        v->setHeaderStyle(cxdbgrdkvoLock->cxEstiloTitulo);
        v->beginUpdate();
        int n = 0;
        for (const Def &d : defs) {
            GridColumn *c = v->createColumn();
            // Column names are numbered per view, so identical definitions in the eight levels
            // still get distinct names.
            c->setObjectName(v->objectName() + QStringLiteral("Coluna%1").arg(n++));
            c->setFieldName(QString::fromLatin1(d.campo));
            c->setCaption(QString::fromUtf8(d.titulo));
            c->setWidth(d.largura);
            // An empty format leaves a plain column. A format such as "0.0" makes a masked column
            // showing one decimal.
            if (*d.formato) {
                c->setProperties(GridColumn::PropertiesKind::MaskEdit);
                c->setDisplayFormatAssigned(true);
                c->setDisplayFormat(QString::fromLatin1(d.formato));
            }
        }
        v->endUpdate();
    };

    // The heads: who blocks, where from, what it runs or how long it has been idle, how many wait.
    cxgrdlvlCadeias = cxdbgrdkvoLock->createLevel(QStringLiteral("cxgrdlvlCadeias"));
    cxgrdlvlCadeias->caption = QStringLiteral("Cadeias");
    cxgrdbtblvwCadeias = cxdbgrdkvoLock->createTableView(QStringLiteral("cxgrdbtblvwCadeias"));
    cxgrdbtblvwCadeias->setDataSource(dtsCabecas);
    // The heads are keyed by session. The first waiting level is linked to this key.
    cxgrdbtblvwCadeias->dataController()->KeyFieldNames = QStringLiteral("sessao");
    configura(cxgrdbtblvwCadeias, {
        {"sessao", "Sessão", "", 110},           {"login", "Login", "", 100},
        {"maquina", "Máquina", "", 110},         {"programa", "Programa", "", 130},
        {"base", "Base", "", 80},                {"estado", "Estado", "", 150},
        {"executa", "Executa", "", 200},         {"diretas", "Esperam direto", "#########0", 90},
        {"totais", "Esperam (cadeia)", "#########0", 100}, {"maior_espera", "Maior espera (s)", "0.0", 100},
        {"situacao", "Situação", "", 260},
    });
    cxdbgrdkvoLock->setLevelView(cxgrdlvlCadeias, cxgrdbtblvwCadeias);
    // A protected head, and a head that is no session, are marked as in the list.
    cxgrdbtblvwCadeias->onGetContentStyle = [this](const GridTableView &, int registro, const GridColumn *) -> GridStyle * {
        const QString situacao = cdsCabecas->value(registro, cdsCabecas->fieldIndex(QStringLiteral("situacao"))).toString();
        if (situacao.startsWith(QStringLiteral("protegida")))
            return m_estiloProtegida;
        if (situacao.startsWith(QStringLiteral("não é uma sessão")))
            return m_estiloNaoSessao;
        return nullptr;
    };

    // The sessions waiting on a row of the level above, level under level.
    const QVector<Def> esperas{
        {"sessao", "Sessão", "", 110},          {"login", "Login", "", 100},
        {"maquina", "Máquina", "", 110},        {"programa", "Programa", "", 130},
        {"base", "Base", "", 80},               {"executa", "Executa", "", 200},
        {"espera", "Espera (s)", "0.0", 90}, {"objeto", "Objeto", "", 160},
        {"modo", "Modo", "", 110},              {"diretas", "Esperam direto", "#########0", 90},
        {"totais", "Esperam (cadeia)", "#########0", 100},
    };
    // Each new level is added under the previous one, so level n shows the sessions waiting on a
    // row of level n - 1.
    GridLevel *acima = cxgrdlvlCadeias;
    for (int nivel = 1; nivel <= 8; ++nivel) {
        // Each level gets its own DataSource over the one cdsEsperas, so every level filters the
        // same rows by its own master.
        auto *fonte = new DataSource(this);
        fonte->setObjectName(QStringLiteral("dtsEsperas%1").arg(nivel));
        fonte->setDataSet(cdsEsperas);
        GridTableView *v = cxdbgrdkvoLock->createTableView(QStringLiteral("cxgrdbtblvwEsperas%1").arg(nivel));
        v->setDataSource(fonte);
        v->dataController()->KeyFieldNames = QStringLiteral("sessao");
        // The link is a row's sessao above to the waiting rows whose bloqueador equals it.
        v->dataController()->masterKeyFieldNames = QStringLiteral("sessao");
        v->dataController()->detailKeyFieldNames = QStringLiteral("bloqueador");
        configura(v, esperas);
        GridLevel *l = acima->add(QStringLiteral("cxgrdlvlEsperas%1").arg(nivel));
        l->setGridView(v);
        acima = l;
    }

    // The designed layout of the chains view is taken now, before any connection (its
    // user layouts are the panel's save and restore, as for the list).
    cxdbgrdkvoLock->setActiveLevel(cxgrdlvlCadeias);
    // The default layout is taken from the active level, hence the switch to the chains level and
    // the switch back.
    cxdbgrdkvoLock->RestauraConfiguracaoPadrao();
    cxdbgrdkvoLock->setActiveLevel(cxgrdlvlDBGridKVO1Level1);

    // Its rows' own commands, as on the list: a head, or a waiting session that blocks others.
    cxgrdbtblvwCadeias->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxgrdbtblvwCadeias, &QWidget::customContextMenuRequested, this,
            guarded([this](const QPoint &posicao) { menuDaCadeia(posicao); }));

    // The button only changes the active level. The handler below keeps it in step when the level
    // changes some other way.
    connect(btnCadeias, &QToolButton::toggled, this, guarded([this](bool cadeias) {
        cxdbgrdkvoLock->setActiveLevel(cadeias ? cxgrdlvlCadeias : cxgrdlvlDBGridKVO1Level1);
    }));
    // However the view changes (the button, a restored layout that names it), the button and
    // the panel's grouping buttons follow.
    connect(cxdbgrdkvoLock, &GridControl::activeLevelChanged, this, guarded([this](GridLevel *nivel) {
        {
            // Blocking the button's signals keeps setChecked from firing the toggled handler and
            // switching the level again.
            const QSignalBlocker bloqueio(btnCadeias);
            btnCadeias->setChecked(nivel == cxgrdlvlCadeias);
        }
        // The panel's grouping buttons depend on which view is active, so they are adjusted on
        // every change.
        cxdbgrdpnlkvo1->AjustaOpcoesAgrupamento();
    }));
}

void TForm1::layoutControls()
{
    const int w = width();
    const int h = height();
    const int barHeight = bar->sizeHint().height();
    // The top area has a fixed height of 138 and the full width.
    Panel1->setGeometry(0, 0, w, 138);
    // Panel3 takes the right of Panel1 inside its border; the two buttons share it.
    Panel3->setGeometry(w - 1 - 317, 1, 317, 136);
    btnConsultaLock->setGeometry(1, 1, 158, 134);
    // 317 - 1 - 158 = 158, so the second button sits flush right inside Panel3 with the first at x
    // 1.
    btnEliminaLock->setGeometry(317 - 1 - 158, 1, 158, 134);
    bar->setGeometry(0, h - barHeight, w, barHeight);
    // qMax keeps the height from going negative when the window is shorter than the top area plus
    // the status bar.
    Panel2->setGeometry(0, 138, w, qMax(0, h - 138 - barHeight));
    const int p2h = Panel2->height();
    // The 41-pixel button panel is pinned to the bottom of Panel2, and the grid takes the rest.
    pnlBotaoCxGrid->setGeometry(0, qMax(0, p2h - 41), w, 41);
    cxdbgrdkvoLock->setGeometry(0, 0, w, qMax(0, p2h - 41));
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first, so the new size is in place before the geometry is recomputed
    // from it.
    QWidget::resizeEvent(event);
    layoutControls();
}

void TForm1::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Only the first paint is acted on.
    if (m_painted)
        return;
    m_painted = true;
    // Start-up measurement: end the program once the window has been painted.
    if (qEnvironmentVariableIsSet("GERLOCK_QUIT_AFTER_FIRST_PAINT"))
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show is acted on. Later shows keep the size and place the user gave the
    // window.
    if (m_shown)
        return;
    m_shown = true;
    // Outer size 643 x 449 with the window manager's frame; centred on the screen.
    const QSize frame = frameGeometry().size() - size();
    // The frame size is known only once the window is shown. The inner size is reduced so the
    // outer size is 643 × 449.
    if (!frame.isEmpty() && !m_outerSizeFixed) {
        m_outerSizeFixed = true;
        resize(643 - frame.width(), 449 - frame.height());
    }
    if (QScreen *s = screen()) {
        const QRect area = s->availableGeometry();
        // Centres using the fixed outer size, 321 by 224 from the centre of the available area.
        move(area.center() - QPoint(643 / 2, 449 / 2));
    }
    // guarded, so a failure reading conexao.dat is shown without interrupting the show.
    guard([this] { FormShow(); });
}

void TForm1::FormCreate()
{
    sPvUsuarioOracle = QStringLiteral("KVO");
    SenhadoBanco = QStringLiteral("vuldorikast");
}

void TForm1::FormShow()
{
    // Whatever happens below, the list's second query runs without metadata.
    struct MetadataOff
    {
        // Its destructor runs on every return below, so SQL's GetMetadata is false afterwards
        // whatever path was taken.
        SQLDataSet *ds;
        ~MetadataOff() { ds->GetMetadata = false; }
    } metadataOff{SQL};

    // The file is looked up relative to the current directory. Without it the defaults from
    // FormCreate stay and no protect list is set.
    if (!QFile::exists(QStringLiteral("conexao.dat")))
        return;
    ConexaoDat::Aplicador aplicador;
    aplicador.selecionaBanco = [this](int indice) { cbxBD->setCurrentIndex(indice); };
    aplicador.baseDados = [this](const QString &texto) { edtBaseDados->setText(texto); };
    aplicador.usuarioOracle = [this](const QString &texto) { sPvUsuarioOracle = texto; };
    ListaProtecao protecao;
    // Each protected pattern found in the file is added to a local list, which is handed over only
    // after the whole file is read.
    aplicador.protegido = [&protecao](const QString &padrao) { protecao.adiciona(padrao); };
    // Returns a folder. When it is non-empty, the password is read from the file
    // ConexaoDat::caminhoSenha names there.
    const QString pasta = ConexaoDat::le(QStringLiteral("conexao.dat"), aplicador);
    // Replaces the protect list even when the file named no protected sessions.
    m_sessao->setProtecao(protecao);
    edtUsuarioOracle->setText(sPvUsuarioOracle);
    if (pasta.isEmpty())
        return;
    const QString arquivoSenha = ConexaoDat::caminhoSenha(pasta);
    // Without the password file, the password from FormCreate stays.
    if (QFile::exists(arquivoSenha))
        SenhadoBanco = DecodificaSenha(ConexaoDat::primeiraLinha(arquivoSenha));
}

void TForm1::btnAbriBDClick()
{
    // The button toggles: with a connection open it closes it, and otherwise it opens one.
    if (SQLConnection->connected()) {
        btnAbriBD->setText(QStringLiteral("Abrir B.D."));
        lblSituacao->setText(QStringLiteral("[Fechado]"));
        SQLConnection->close();
        btnConsultaLock->setEnabled(false);
    } else {
        // The user field is read at each open, so an edit made after FormShow applies.
        sPvUsuarioOracle = edtUsuarioOracle->text();
        if (edtBaseDados->text().isEmpty()) {
            ui().message(UiServices::Kind::Information, QStringLiteral("Informe a Base de Dados."),
                         UiServices::Buttons::Ok);
            edtBaseDados->setFocus();
        } else {
            const int indice = cbxBD->currentIndex();
            m_sessao->setTipo(TipoBanco::doIndice(indice));
            m_sessao->setBase(edtBaseDados->text());
            // An index within the known kinds opens through SessaoLock with the typed credentials;
            // -1 uses the designed connection.
            if (indice >= 0 && indice < TipoBanco::todos().size()) {
                TipoBanco::DadosConexao dados;
                dados.base = edtBaseDados->text();
                dados.usuario = sPvUsuarioOracle;
                dados.senha = SenhadoBanco;
                m_sessao->abre(dados);
            } else {
                // No kind chosen: the designed connection as it stands.
                SQLConnection->LoadParamsOnConnect = false;
                // The designed parameters are used as they stand, without a login prompt.
                SQLConnection->LoginPrompt = false;
                SQLConnection->open();
            }
            // Reached only when the open returned. A failed open throws first, and withContext
            // shows it.
            btnAbriBD->setText(QStringLiteral("Fecha B.D."));
            lblSituacao->setText(QStringLiteral("[Aberto]"));
            btnConsultaLock->setEnabled(true);
        }
    }
    // In both directions "Elimina Lock" stays disabled until a list with rows is made.
    btnEliminaLock->setEnabled(false);
}

void TForm1::SQLConnectionAfterConnect()
{
    // The designed connection (no kind chosen) runs nothing after connecting.
    const int indice = cbxBD->currentIndex();
    // The designed connection has no kind, so nothing runs after it connects.
    if (indice >= 0 && indice < TipoBanco::todos().size())
        m_sessao->aposConectar();
}

void TForm1::criaColunas(const TipoBanco *tipo)
{
    // Records which kind the columns were built for. atualizaLista compares it to decide between
    // an in-place refresh and a new query.
    m_listaTipo = tipo;
    // The whole column set at once: one layout of the rows at the bracket's end.
    cxgrdbtblvwLock->beginUpdate();
    // Removing from the last index down keeps the remaining indexes valid during the loop.
    for (int i = cxgrdbtblvwLock->columnCount() - 1; i >= 0; --i)
        cxgrdbtblvwLock->removeColumn(i);
    int posicao = 0;
    auto cria = [&](const TipoBanco::Coluna &def) {
        GridColumn *coluna = cxgrdbtblvwLock->createColumn();
        coluna->setObjectName(QStringLiteral("vwLockColuna%1").arg(posicao++));
        coluna->setFieldName(QString::fromLatin1(def.campo));
        coluna->setWidth(def.largura);
        if (def.oculta)
            coluna->setVisible(false);
        if (*def.formato) {
            coluna->setProperties(GridColumn::PropertiesKind::MaskEdit);
            coluna->setDisplayFormatAssigned(true);
            coluna->setDisplayFormat(QString::fromLatin1(def.formato));
        }
    };
    // A null kind leaves the view without columns.
    if (tipo)
        for (const TipoBanco::Coluna &def : tipo->colunas())
            cria(def);
    cxgrdbtblvwLock->endUpdate();
}

void TForm1::btnConsultaLockClick()
{
    BusyCursor cursor;
    // A statement cancelled at its time limit leaves the window as it was before the
    // command: the list shown, its columns and "Elimina Lock".
    struct Anterior
    {
        bool ativo;
        RecordData dados;
        QString comando, filtro, indice;
        bool filtrado;
        const TipoBanco *tipo;
        bool elimina;
    };
    // Taken before cdsLock is closed, because a statement cancelled at its time limit puts this
    // state back. The data is copied only when the list was open.
    const Anterior anterior{cdsLock->active(), cdsLock->active() ? cdsLock->data() : RecordData(),
                            cdsLock->CommandText, cdsLock->filter(), cdsLock->indexFieldNames(),
                            cdsLock->filtered(), m_listaTipo, btnEliminaLock->isEnabled()};
    cdsLock->close();
    // The kind is read from the combo at each query, so a change in the combo takes effect here.
    const TipoBanco &tipo = TipoBanco::doIndice(cbxBD->currentIndex());
    m_sessao->setTipo(tipo);
    // Columns are rebuilt before the query so they match the kind about to be listed.
    criaColunas(&tipo);
    try {
        m_sessao->lista();
    } catch (const QueryTimeout &) {
        // Only a time-out restores the state. Any other error leaves the list closed, the new
        // columns in place and "Elimina Lock" as it was.
        cdsLock->close();
        SQL->close();
        if (anterior.ativo) {
            // Columns are rebuilt only if the old list was of another kind.
            if (anterior.tipo != &tipo)
                criaColunas(anterior.tipo);
            cdsLock->CommandText = anterior.comando;
            // The index names are cleared before the data is set and put back after, with the
            // saved filter applied in between.
            cdsLock->setIndexFieldNames(QString());
            cdsLock->setFilter(anterior.filtro);
            cdsLock->setFiltered(anterior.filtrado);
            cdsLock->setData(anterior.dados);
            cdsLock->setIndexFieldNames(anterior.indice);
        }
        btnEliminaLock->setEnabled(anterior.elimina);
        // Rethrown so withContext still reports the time-out after the window is put back.
        throw;
    }
    // The grouping buttons follow the list's grouping.
    cxdbgrdpnlkvo1->AjustaOpcoesAgrupamento();
    // "Elimina Lock" follows whether the new list has rows.
    btnEliminaLock->setEnabled(!cdsLock->isEmpty());
    m_horaLista = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    mostraResumo();
    mostraCadeias();
}

void TForm1::btnEliminaLockClick()
{
    // Keyboard focus comes back to this button when the command ends (to "Consulta Lock"
    // when the new list leaves it disabled), not to the field next to it in the tab order.
    struct FocoDeVolta
    {
        TForm1 *form;
        // Runs on every exit, early returns and errors included, so focus goes back to this
        // button, or to "Consulta Lock" when this one is disabled.
        ~FocoDeVolta()
        {
            if (form->btnEliminaLock->isEnabled())
                form->btnEliminaLock->setFocus(Qt::OtherFocusReason);
            else if (form->btnConsultaLock->isEnabled())
                form->btnConsultaLock->setFocus(Qt::OtherFocusReason);
        }
    } focoDeVolta{this};
    BusyCursor cursor;
    // A closed or empty list leaves without touching any session.
    if (!cdsLock->active() || cdsLock->isEmpty())
        return;
    // The blockers of the list on screen; each is checked again right before it is ended.
    m_sessao->setTipo(TipoBanco::doIndice(cbxBD->currentIndex()));
    m_sessao->setBase(edtBaseDados->text());
    // Recomputes the blockers from the list on screen with the current kind and base. Each blocker
    // is checked again right before it is ended.
    m_sessao->analisa();
    RegistroEliminacoes registro;
    // A record that cannot be written: asked once per round of kills.
    const auto semRegistro = [&registro](const QString &erro) {
        // Called at most once per round of kills. Yes goes on without a log, and No stops the
        // round.
        return ui().message(UiServices::Kind::Confirmation,
                            QStringLiteral("Não foi possível gravar o registro de eliminações em %1:\n%2\n\n"
                                           "Eliminar as sessões mesmo assim, sem registro?")
                                .arg(QDir::toNativeSeparators(registro.caminho()), erro),
                            UiServices::Buttons::YesNo)
            == UiServices::Answer::Yes;
    };
    // A refused kill (rights, session gone) stops nothing: the refreshed list shows it, and
    // the record of kills keeps the database's message.
    m_sessao->elimina(m_sessao->bloqueadores(), registro, semRegistro);
    // Disabled at once so it cannot be pressed again during the pause.
    btnEliminaLock->setEnabled(false);
    ui().pause(3000);
    // click() runs "Consulta Lock"'s own guarded handler and EmComando inside this command, so the
    // new list is built before this handler returns.
    btnConsultaLock->click();
}
