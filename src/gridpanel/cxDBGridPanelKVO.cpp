/*
 * Implements a command bar for a grid. It has a glyph button, a picture that reports clicks and
 * opens a popup, a message strip that limits how often it repaints, and the panel that arranges
 * them. The constructor builds the command objects first, then the strip, the chooser and nine
 * buttons placed left to right, connects the button clicks to the commands and loads the glyphs.
 * setcxDBGridKVO then updates the grouping buttons, the layout, the hints, the spreadsheet popup
 * and the texts for the new grid. Moving the pointer over the chooser or a button runs
 * AtualizaPainel, which builds the layout menus for the active view only when needed.
 * MostraMensagem and EscondeMensagem run pending events with user input held off, except a click
 * on the strip, which cancels the grouping operation.
 */
#include "cxDBGridPanelKVO.h"

#include "ComandosPainel.h"

#include "BusyLoop.h"
#include "ComponentOwner.h"
#include "Error.h"
#include "ErrorGuard.h"
#include "GridBandedTableView.h"
#include "GridTableView.h"
#include "PanelGlyphs.h"
#include "UiServices.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QWindow>
#include <QPixmap>
#include <QStackedWidget>
#include <QTabWidget>

// ---------------------------------------------------------------- TBitBtn

TBitBtn::TBitBtn(QWidget *parent) : QPushButton(parent)
{
    // Tracking makes mouseMoveEvent fire with no button held, which is what drives onMouseMove.
    setMouseTracking(true);
    // Tab focus only: a mouse click on the button does not take keyboard focus away from the grid.
    setFocusPolicy(Qt::TabFocus);
}

void TBitBtn::setGlyph(const QString &name, const QImage &image, int numGlyphs)
{
    m_glyphName = name;
    m_glyph = image;
    QIcon icon;
    // The strip is cut into equal columns: a 64-pixel-wide image with numGlyphs 2 gives w = 32,
    // the left half for the normal state and the right half for the disabled one. A null image or
    // numGlyphs of 0 or less sets an empty icon, which clears the previous one.
    if (!image.isNull() && numGlyphs > 0) {
        const int w = image.width() / numGlyphs;
        icon.addPixmap(QPixmap::fromImage(image.copy(0, 0, w, image.height())), QIcon::Normal);
        if (numGlyphs > 1)
            icon.addPixmap(QPixmap::fromImage(image.copy(w, 0, w, image.height())), QIcon::Disabled);
        // The icon size is one column, not the whole strip.
        setIconSize(QSize(w, image.height()));
    }
    setIcon(icon);
}

void TBitBtn::mouseMoveEvent(QMouseEvent *event)
{
    QPushButton::mouseMoveEvent(event);
    // Runs after the base handler, so the button's hover state is already updated when the
    // callback runs.
    if (onMouseMove)
        guard(onMouseMove);
}

void TBitBtn::contextMenuEvent(QContextMenuEvent *event)
{
    // A right click opens the menu at the pointer instead of the base handling. The menu is held
    // by a QPointer, so a deleted menu reads null and the default handling runs.
    if (m_popup) {
        m_popup->popup(event->globalPos());
        event->accept();
        return;
    }
    QPushButton::contextMenuEvent(event);
}

// ---------------------------------------------------------------- TcxImage

TcxImage::TcxImage(QWidget *parent) : QLabel(parent)
{
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(0, 0, 0, 0);
    setAlignment(Qt::AlignCenter);
}

void TcxImage::setPicture(const QString &name, const QImage &image)
{
    m_name = name;
    setPixmap(QPixmap::fromImage(image));
}

void TcxImage::mousePressEvent(QMouseEvent *event)
{
    // Only a left press with a callback is consumed; every other button goes to QLabel.
    if (event->button() == Qt::LeftButton && onClick) {
        guard(onClick);
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void TcxImage::mouseMoveEvent(QMouseEvent *event)
{
    QLabel::mouseMoveEvent(event);
    if (onMouseMove)
        guard(onMouseMove);
}

void TcxImage::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_popup) {
        m_popup->popup(event->globalPos());
        event->accept();
        return;
    }
    QLabel::contextMenuEvent(event);
}

// ---------------------------------------------------------------- TPanelMsg

namespace {
// The shortest time between two paints of the strip's text: one frame of a 60 Hz screen.
constexpr int kQuadroMs = 16;
} // namespace

TPanelMsg::TPanelMsg(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
}

void TPanelMsg::setText(const QString &text)
{
    // An unchanged text schedules no repaint at all.
    if (text == m_text)
        return;
    m_text = text;
    // A hidden strip only stores the text; paintEvent draws m_text when the strip is shown.
    if (isHidden())
        return; // painted when shown
    // The first paint, or a paint 16 ms or more after the last, is requested at once. Otherwise a
    // one-shot timer covers the rest: last paint 10 ms ago gives a 6 ms timer. If a timer is
    // already pending, it will paint whatever text is latest by then.
    if (!m_lastPaint.isValid() || m_lastPaint.elapsed() >= kQuadroMs)
        update();
    else if (!m_paintLater.isActive())
        m_paintLater.start(int(kQuadroMs - m_lastPaint.elapsed()), this);
}

void TPanelMsg::timerEvent(QTimerEvent *event)
{
    // Timers other than the deferred paint go to the base class.
    if (event->timerId() != m_paintLater.timerId()) {
        QFrame::timerEvent(event);
        return;
    }
    // QBasicTimer repeats until stopped, so stopping it here makes it one-shot.
    m_paintLater.stop();
    update();
}

void TPanelMsg::paintEvent(QPaintEvent *event)
{
    // A paint shows the latest text, so it records the time and cancels any pending deferred
    // paint.
    m_lastPaint.start();
    m_paintLater.stop();
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignCenter, m_text);
}

void TPanelMsg::mousePressEvent(QMouseEvent *event)
{
    if (onClick)
        guard(onClick);
    // The press is accepted even without a callback, so it does not pass on to the panel behind
    // it.
    event->accept();
}

// ---------------------------------------------------------------- TcxDBGridPanelKVO

namespace {
// Compared with Tecnologia in ConexaoDisponivel; the comparison is case-sensitive.
const QString kDataSnap = QStringLiteral("DATASNAP");

// Empties a menu. The items go later, not at once: the chooser is rebuilt from inside the
// click of one of its own items.
void limpaMenu(QMenu *menu)
{
    // The list is copied before removal changes it. Only actions parented to this menu are
    // deleted, as addAction(text) creates them; actions owned elsewhere are only detached.
    const QList<QAction *> items = menu->actions();
    for (QAction *item : items) {
        menu->removeAction(item);
        if (item->parent() == menu)
            item->deleteLater();
    }
}
} // namespace

TcxDBGridPanelKVO::TcxDBGridPanelKVO(QWidget *parent) : QWidget(parent)
{
    // the control and its settings
    ShowHint = true;
    TipoGrafico = gTodos;
    RelOrientacao = PSRetrato;
    TipoAgrupaExpande = teGrupo;
    resize(285, 33);
    FormPai = LocalizaFormPai();
    fIdioma = 1;
    ExpExcelRegistroUnico = false;
    fTecnologia = TecnologiaPadrao;
    fRemoteServer = RemoteServerPadrao.data();
    fConexaoServerClient = qobject_cast<TdmConexaoServerClient *>(ConexaoSCPadrao.data());

    // the commands
    m_permissao = std::make_unique<PermissaoFuncao>(*this);
    m_agrupamento = std::make_unique<ComandosAgrupamento>(*this);
    m_configuracao = std::make_unique<ComandosConfiguracao>(*this);
    m_exportacao = std::make_unique<ComandosExportacao>(*this);
    m_impressao = std::make_unique<ComandoImpressao>(*this);

    // the message strip
    fPanelMsg = new TPanelMsg(this);
    fPanelMsg->setObjectName(QStringLiteral("fPanelMsg"));
    fPanelMsg->setGeometry(0, 0, 60, 20);
    // The strip covers the whole panel; resizeEvent and MostraMensagem keep it that way.
    fPanelMsg->setGeometry(rect()); // aligned to the whole client area
    fPanelMsg->hide();
    // A click on the strip asks the grouping command to cancel what it is running.
    fPanelMsg->onClick = [this] { m_agrupamento->Cancela(); };

    // the grid chooser
    fImgGrid = new TcxImage(this);
    fImgGrid->setObjectName(QStringLiteral("fImgGrid"));
    fImgGrid->setGeometry(5, 10, 16, 15);
    fImgGrid->onClick = [this] { imgGridClick(); };
    fImgGrid->onMouseMove = [this] { AtualizaPainel(); };

    // the nine buttons, each beside the one before
    const char *names[] = {"fBtnDefault", "fBtnExcel", "fBtnHTML", "fBtnImprimir", "fBtnSalvarConf",
                           "fBtnRestaurarConf", "fBtnAgrupa", "fBtnDesagrupa", "fBtnGrafico"};
    TBitBtn **fields[] = {&fBtnDefault, &fBtnExcel, &fBtnHTML, &fBtnImprimir, &fBtnSalvarConf,
                          &fBtnRestaurarConf, &fBtnAgrupa, &fBtnDesagrupa, &fBtnGrafico};
    // Layout: the first button sits at the chooser's right edge plus 2, so 5 + 16 + 2 = 23, with y
    // 4 and size 29×25. Each later button copies the previous one's size and sits 31 pixels
    // further on: 23, 54, 85, and so on.
    TBitBtn *previous = nullptr;
    for (int i = 0; i < 9; ++i) {
        auto *b = new TBitBtn(this);
        b->setObjectName(QLatin1String(names[i]));
        if (!previous)
            b->setGeometry(fImgGrid->x() + fImgGrid->width() + 2, 4, 29, 25);
        else
            b->setGeometry(previous->x() + previous->width() + 2, previous->y(), previous->width(),
                           previous->height());
        b->onMouseMove = [this] { AtualizaPainel(); };
        *fields[i] = b;
        previous = b;
    }
    // Only six buttons are connected here; fBtnDefault, fBtnSalvarConf and fBtnRestaurarConf get
    // no connection in this constructor.
    connect(fBtnExcel, &QPushButton::clicked, this, guarded([this] { btnExcelClick(); }));
    connect(fBtnImprimir, &QPushButton::clicked, this, guarded([this] { m_impressao->fBtnImprimirClick(); }));
    connect(fBtnHTML, &QPushButton::clicked, this, guarded([this] { m_exportacao->ExportaHTML(); }));
    m_configuracao->liga();
    connect(fBtnAgrupa, &QPushButton::clicked, this, guarded([this] { m_agrupamento->AgrupaExpande(false); }));
    connect(fBtnDesagrupa, &QPushButton::clicked, this, guarded([this] { m_agrupamento->AgrupaExpande(true); }));
    connect(fBtnGrafico, &QPushButton::clicked, this, guarded([this] { m_agrupamento->ExibeGrafico(); }));

    // Glyphs load last because CarregaGlifos touches every button and places them by fBtnDefault's
    // row.
    CarregaGlifos();
}

// Popup menus owned by a form other than the panel's go with that form; the ones the
// panel owns (no form) go with the panel.
TcxDBGridPanelKVO::~TcxDBGridPanelKVO() = default;

QWidget *TcxDBGridPanelKVO::LocalizaFormPai() const
{
    // The form that owns the panel, when that form belongs to the application or to one of
    // the application's forms.
    return ComponentOwner::applicationForm(this);
}

QWidget *TcxDBGridPanelKVO::formDeBusca() const
{
    // The grid's form is preferred, so the chooser searches the form the grid lives in.
    if (fcxDBGridKVO)
        return fcxDBGridKVO->FormPai;
    return FormPai;
}

QWidget *TcxDBGridPanelKVO::donoMenus() const
{
    if (QWidget *form = formDeBusca())
        return form;
    return const_cast<TcxDBGridPanelKVO *>(this);
}

void TcxDBGridPanelKVO::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the strip covering the panel at every size.
    fPanelMsg->setGeometry(rect());
}

// ---------------------------------------------------------------- properties

TdmConexaoServerClient *TcxDBGridPanelKVO::ConexaoServerClient() const { return fConexaoServerClient; }
void TcxDBGridPanelKVO::setConexaoServerClient(TdmConexaoServerClient *client) { fConexaoServerClient = client; }

bool TcxDBGridPanelKVO::EnableDefault() const { return fBtnDefault->isEnabled(); }
void TcxDBGridPanelKVO::setEnableDefault(bool value) { fBtnDefault->setEnabled(value); }
bool TcxDBGridPanelKVO::EnableExcel() const { return fBtnExcel->isEnabled(); }
void TcxDBGridPanelKVO::setEnableExcel(bool value) { fBtnExcel->setEnabled(value); }
bool TcxDBGridPanelKVO::EnableHTML() const { return fBtnHTML->isEnabled(); }
void TcxDBGridPanelKVO::setEnableHTML(bool value) { fBtnHTML->setEnabled(value); }
bool TcxDBGridPanelKVO::EnableImprimir() const { return fBtnImprimir->isEnabled(); }
void TcxDBGridPanelKVO::setEnableImprimir(bool value) { fBtnImprimir->setEnabled(value); }
bool TcxDBGridPanelKVO::EnableSalvarConf() const { return fBtnSalvarConf->isEnabled(); }
void TcxDBGridPanelKVO::setEnableSalvarConf(bool value) { fBtnSalvarConf->setEnabled(value); }
bool TcxDBGridPanelKVO::EnableRestaurarConf() const { return fBtnRestaurarConf->isEnabled(); }
void TcxDBGridPanelKVO::setEnableRestaurarConf(bool value) { fBtnRestaurarConf->setEnabled(value); }
bool TcxDBGridPanelKVO::EnableAgrupa() const { return fBtnAgrupa->isEnabled(); }
void TcxDBGridPanelKVO::setEnableAgrupa(bool value) { fBtnAgrupa->setEnabled(value); }
bool TcxDBGridPanelKVO::EnableDesagrupa() const { return fBtnDesagrupa->isEnabled(); }
void TcxDBGridPanelKVO::setEnableDesagrupa(bool value) { fBtnDesagrupa->setEnabled(value); }
bool TcxDBGridPanelKVO::EnableGrafico() const { return fBtnGrafico->isEnabled(); }
void TcxDBGridPanelKVO::setEnableGrafico(bool value) { fBtnGrafico->setEnabled(value); }

// isHidden, not isVisible: the button counts as shown even while the panel itself is not yet
// visible.
bool TcxDBGridPanelKVO::VisibleBtnGrafico() const { return !fBtnGrafico->isHidden(); }
void TcxDBGridPanelKVO::setVisibleBtnGrafico(bool value)
{
    fBtnGrafico->setVisible(value);
    // Reloading the glyphs also moves the button: to the default row when shown, or above the
    // panel when hidden.
    CarregaGlifos();
}

QMenu *TcxDBGridPanelKVO::PopUpImprimir() const { return fBtnImprimir->popupMenu(); }
void TcxDBGridPanelKVO::setPopUpImprimir(QMenu *menu)
{
    fBtnImprimir->setPopupMenu(menu);
    // The print glyph depends on whether a popup is set (IMPPOPUP or IMPRESSORA), so it is
    // reloaded here.
    CarregaGlifos();
}

// The mode is not stored; it is read from fBtnAgrupa being hidden, so hiding that button anywhere
// flips the mode.
bool TcxDBGridPanelKVO::PanelSimples() const { return fBtnAgrupa->isHidden(); }

void TcxDBGridPanelKVO::setPanelSimples(bool value)
{
    // the chooser first: the first button stands beside it, or in its place when hidden
    AtualizaSeletorGrid();
    // A hidden chooser gives its place to the first button (x 5); a shown one puts the button at
    // 23.
    fBtnDefault->move(fImgGrid->isHidden() ? fImgGrid->x() : fImgGrid->x() + fImgGrid->width() + 2,
                      fBtnDefault->y());
    // With the default width of 29 each button moves 31 pixels past the one before it.
    const int step = fBtnDefault->width() + 2;
    const int top = fBtnDefault->y();
    // Only the x of each listed button changes, taken from its predecessor; the first in the list
    // does not move.
    auto follow = [step](const QList<TBitBtn *> &order) {
        for (int i = 1; i < order.size(); ++i)
            order[i]->move(order[i - 1]->x() + step, order[i]->y());
    };
    // These five buttons are the ones the compact mode hides.
    const QList<TBitBtn *> parciais{fBtnAgrupa, fBtnDesagrupa, fBtnExcel, fBtnHTML, fBtnImprimir};
    if (!value) {
        // full layout: every button, in the order of creation
        follow({fBtnDefault, fBtnExcel, fBtnHTML, fBtnImprimir, fBtnSalvarConf, fBtnRestaurarConf,
                fBtnAgrupa, fBtnDesagrupa, fBtnGrafico});
        for (TBitBtn *b : parciais) {
            // The y is restored because compact mode moved these buttons to -50.
            b->move(b->x(), top);
            b->setVisible(true);
        }
    } else {
        // compact layout: the grouping, export and print buttons hidden above the panel
        follow({fBtnDefault, fBtnSalvarConf, fBtnRestaurarConf, fBtnGrafico});
        for (TBitBtn *b : parciais) {
            b->move(b->x(), -50);
            b->setVisible(false);
        }
    }
}

// Applies the current mode again, so the positions follow the chooser's current visibility.
void TcxDBGridPanelKVO::AjustaLayout() { setPanelSimples(PanelSimples()); }

void TcxDBGridPanelKVO::setComponentePaiGrid(QObject *container)
{
    fComponentePaiGrid = container;
    // A new container rebuilds the chooser menu and then the layout.
    AjustaLayout();
}

// ---------------------------------------------------------------- glyphs

void TcxDBGridPanelKVO::CarregaGlifos()
{
    // Every glyph is a two-image strip, normal and disabled, loaded with numGlyphs 2.
    const struct { TBitBtn *button; QString name; } glifos[] = {
        {fBtnDefault, QStringLiteral("DEFAULT")},
        {fBtnExcel, QStringLiteral("EXCEL")},
        {fBtnHTML, QStringLiteral("HTML")},
        {fBtnImprimir, fBtnImprimir->popupMenu() ? QStringLiteral("IMPPOPUP") : QStringLiteral("IMPRESSORA")},
        {fBtnSalvarConf, QStringLiteral("SALVAR")},
        {fBtnRestaurarConf, QStringLiteral("RESTAURAR")},
        {fBtnAgrupa, QStringLiteral("AGRUPAR")},
        {fBtnDesagrupa, QStringLiteral("EXPANDIR")},
        {fBtnGrafico, QStringLiteral("GRAFICO")},
    };
    for (const auto &g : glifos) {
        g.button->setGlyph(g.name, PanelGlyphs::glyph(g.name), 2);
        // fBtnDefault is first in the table, so the others follow its updated row. Hidden buttons
        // sit just above the panel at y equal to minus their height, -25 by default.
        g.button->move(g.button->x(), !g.button->isHidden() ? fBtnDefault->y() : -g.button->height());
        g.button->update();
    }
    fImgGrid->setPicture(QStringLiteral("GRIDS"), PanelGlyphs::glyph(QStringLiteral("GRIDS")));
    fImgGrid->update();
}

// ---------------------------------------------------------------- association

// The grid's HelpKeyword is read as the Qt property of that name (a dynamic property until
// the grid declares one).
void TcxDBGridPanelKVO::ajustaHintsDaGrade()
{
    if (!fcxDBGridKVO)
        return;
    // A missing property gives an invalid QVariant, which reads as an empty string.
    const QString keyword = fcxDBGridKVO->property("HelpKeyword").toString();
    if (!keyword.isEmpty()) {
        setToolTip(keyword);
        fImgGrid->setToolTip(keyword);
    } else {
        // With no keyword the panel's tooltip is cleared, and the chooser shows the grid's object
        // name.
        setToolTip(QString());
        fImgGrid->setToolTip(fcxDBGridKVO->objectName());
    }
}

void TcxDBGridPanelKVO::setcxDBGridKVO(TcxDBGridKVO *grid)
{
    fcxDBGridKVO = grid;
    // The order is grouping buttons, then layout, then hints. With no grid, a container and a
    // form, the layout step selects the first grid found, which calls this method again.
    AjustaOpcoesAgrupamento();
    AjustaLayout();
    ajustaHintsDaGrade();
    // The setting is read only here, so a later change takes effect at the next association.
    if (ExpExcelRegistroUnico) {
        // the spreadsheet button offers the single-line export beside the standard one
        if (fPopExportaExcel)
            fPopExportaExcel->deleteLater(); // the menu of the previous association
        fPopExportaExcel = new QMenu(donoMenus());
        fPopExportaExcel->setObjectName(QStringLiteral("fPopExportaExcel"));
        QAction *padrao = fPopExportaExcel->addAction(QStringLiteral("Exportação padrão"));
        connect(padrao, &QAction::triggered, this, guarded([this] { m_exportacao->ExportaExcel(); }));
        // The field ends up holding the last item added, the single-line export.
        fPopExportaExcelItem = padrao;
        QAction *linha = fPopExportaExcel->addAction(QStringLiteral("Exportação em linha única"));
        connect(linha, &QAction::triggered, this, guarded([this] { m_exportacao->ExportaExcelLinhaUnica(); }));
        fPopExportaExcelItem = linha;
        // With a popup set, btnExcelClick shows the popup instead of exporting.
        fBtnExcel->setPopupMenu(fPopExportaExcel);
    } else {
        // a plain button
        fBtnExcel->setPopupMenu(nullptr);
        CarregaGlifos();
    }
    // the texts again, for the new grid's language
    fbPvIdiomaAjustado = false;
    AjustaIdioma();
}

void TcxDBGridPanelKVO::btnExcelClick()
{
    // With no popup, or with the setting off, a plain click exports at once.
    if (ExpExcelRegistroUnico && fBtnExcel->popupMenu()) {
        fBtnExcel->popupMenu()->popup(QCursor::pos());
        return;
    }
    m_exportacao->ExportaExcel();
}

void TcxDBGridPanelKVO::AjustaOpcoesAgrupamento()
{
    // GridAssociada reports an error to the user when no grid is set, so calling this without a
    // grid shows that message.
    if (!HabilitarBotoesAgrupamentoAutomatico || !GridAssociada())
        return;
    ::GridView *view = fcxDBGridKVO->activeView();
    bool habilita = true;
    // Only table and banded table views are checked. Any other kind, or no active view, leaves
    // both buttons enabled.
    if (view && (view->kind() == GridViewKind::Table || view->kind() == GridViewKind::BandedTable)) {
        auto *table = static_cast<GridTableView *>(view->widget());
        // The buttons are enabled when the view shows its group-by box or is already grouped.
        habilita = table->OptionsView.GroupByBox || ComandosAgrupamento::ViewAgrupada(view);
    }
    fBtnAgrupa->setEnabled(habilita);
    fBtnDesagrupa->setEnabled(habilita);
}

// ---------------------------------------------------------------- texts

QString TcxDBGridPanelKVO::avisoLinhaUnica()
{
    // Used as the spreadsheet button's tooltip when single-line export is on and the texts are
    // Portuguese.
    return QStringLiteral("Na expotação em linha única não será exportado para o excel os seguintes itens: ")
        + QStringLiteral("\n\r - Formatação ") + QStringLiteral("\n\r - Cores ")
        + QStringLiteral("\n\r - Icones ") + QStringLiteral("\n\r - Totalizadores");
}

void TcxDBGridPanelKVO::AjustaIdioma()
{
    // the grid's language, then the texts, once per association
    if (GridAssociada())
        fIdioma = fcxDBGridKVO->Idioma();
    if (fbPvIdiomaAjustado)
        return;
    ShowHint = true;
    // fIdioma 2 picks the second text of each pair; any other value picks the first.
    const bool es = fIdioma == 2;
    auto t = [es](const char *pt, const char *sp) { return QString::fromUtf8(es ? sp : pt); };
    fPanelMsg->setToolTip(t("Clique aqui para cancelar!", "¡Clic aquí para cancelar!"));
    fBtnDefault->setToolTip(t("Manutenção de Configurações", "Mantenimiento de Configuraciones"));
    // Spanish texts get the plain tooltip even with single-line export on.
    if (ExpExcelRegistroUnico && !es)
        fBtnExcel->setToolTip(avisoLinhaUnica());
    else
        fBtnExcel->setToolTip(t("Exportar para planilha XLS", "Exportar para archivo XLS"));
    fBtnHTML->setToolTip(t("Exportar para planilha HTML", "Exportar para archivo HTML"));
    fBtnImprimir->setToolTip(t("Imprimir grade", "Imprimir grada"));
    fBtnSalvarConf->setToolTip(t("Gravar configuração padrão da grade", "Grabar configuración standard de la grada"));
    fBtnRestaurarConf->setToolTip(
        t("Restaurar configuração padrão da grade", "Restaurar configuración standard de la grada"));
    fBtnAgrupa->setToolTip(t("Agrupar Tudo", "Agrupar Todo"));
    fBtnDesagrupa->setToolTip(t("Expandir Tudo", "Expandir Todo"));
    fBtnGrafico->setToolTip(t("Exibir Gráfico", "Exhibir Gráfico"));
    // The flag is set before the hints are refreshed; later calls only refresh fIdioma and return.
    fbPvIdiomaAjustado = true;
    ajustaHintsDaGrade();
}

// ---------------------------------------------------------------- guards

bool TcxDBGridPanelKVO::GridAssociada()
{
    if (fcxDBGridKVO)
        return true;
    // The message uses the panel's current language and offers only an Ok button.
    ui().message(UiServices::Kind::Error,
                 fIdioma == 2 ? QStringLiteral("¡Grada no asociada!") : QStringLiteral("Grade não associada!"),
                 UiServices::Buttons::Ok);
    return false;
}

bool TcxDBGridPanelKVO::GraficoAssociado()
{
    if (fGrafico)
        return true;
    ui().message(UiServices::Kind::Error,
                 fIdioma == 2 ? QStringLiteral("¡Gráfico no asociado!") : QStringLiteral("Gráfico não associado!"),
                 UiServices::Buttons::Ok);
    return false;
}

bool ConexaoDisponivel(const TcxDBGridPanelKVO &painel)
{
    // The DataSnap technology needs a remote server; any other technology needs the grid's SQL
    // connection.
    if (painel.Tecnologia() == kDataSnap)
        return painel.RemoteServer() != nullptr;
    return painel.cxDBGridKVO() && painel.cxDBGridKVO()->sqlConnection();
}

namespace {
// While the strip shows, a click on it reaches it (the cancel request of the running
// operation) although the busy loops' filter holds every other input of the user off.
// Installed on the application after that filter, so it sees each event first.
class CliqueNaFaixa : public QObject
{
public:
    explicit CliqueNaFaixa(TPanelMsg *faixa) : m_faixa(faixa)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~CliqueNaFaixa() override { QCoreApplication::instance()->removeEventFilter(this); }
    CliqueNaFaixa(const CliqueNaFaixa &) = delete;
    CliqueNaFaixa &operator=(const CliqueNaFaixa &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only presses count, and only while the strip is visible; anything else passes on to the
        // next filter.
        if (event->type() != QEvent::MouseButtonPress || !m_faixa || !m_faixa->isVisible())
            return false;
        const auto *clique = static_cast<QMouseEvent *>(event);
        bool naFaixa = watched == m_faixa;
        // Input can reach the native window before widget dispatch, so the press's global position
        // is mapped into the strip to decide whether it hit the strip.
        if (!naFaixa && qobject_cast<QWindow *>(watched) && m_faixa->window()->windowHandle() == watched)
            naFaixa = m_faixa->rect().contains(m_faixa->mapFromGlobal(clique->globalPosition().toPoint()));
        if (!naFaixa)
            return false;
        if (m_faixa->onClick)
            guard(m_faixa->onClick);
        // Returning true consumes the press, so neither the blocker nor the widget under the
        // pointer sees it.
        return true;
    }

private:
    // A QPointer, so a strip deleted while events run reads null here.
    QPointer<TPanelMsg> m_faixa;
};

// Lets the window's events run with the user's input held off, but for a click on `faixa`.
void processaEventos(TPanelMsg *faixa)
{
    // The blocker is constructed first and the click filter second, and they are destroyed in
    // reverse order, so the filter is removed first.
    const InputBlocker bloqueio;
    const CliqueNaFaixa clique(faixa);
    // Runs only the events already pending and returns; it does not wait for more.
    QCoreApplication::processEvents();
}
} // namespace

void TcxDBGridPanelKVO::MostraMensagem(const QString &Texto)
{
    // The text is set while the strip may still be hidden, where it is only stored; showing the
    // strip then paints it.
    fPanelMsg->setText(Texto);
    fPanelMsg->setGeometry(rect());
    fPanelMsg->setVisible(true);
    // raise is needed because the buttons, created later, would otherwise lie above the strip.
    fPanelMsg->raise();
    processaEventos(fPanelMsg);
}

void TcxDBGridPanelKVO::EscondeMensagem()
{
    // The text is cleared before hiding, so the next MostraMensagem starts from an empty strip.
    fPanelMsg->setText(QString());
    fPanelMsg->setVisible(false);
    processaEventos(fPanelMsg);
}

bool TcxDBGridPanelKVO::VerificaPermissao(int Funcao) { return m_permissao->VerificaPermissao(Funcao); }

void TcxDBGridPanelKVO::Imprimir() { m_impressao->Imprimir(); }

// ---------------------------------------------------------------- grid chooser

void TcxDBGridPanelKVO::AtualizaSeletorGrid()
{
    // With both a grid and a container, the menu is rebuilt and the chooser shown only when there
    // are at least two grids. With one grid it moves to y -50 and hides.
    if (fcxDBGridKVO && fComponentePaiGrid) {
        if (!fPopUpGrid)
            fPopUpGrid = new QMenu(donoMenus());
        limpaMenu(fPopUpGrid);
        MontaMenuGrids(fComponentePaiGrid);
        if (fPopUpGrid->actions().size() > 1) {
            fImgGrid->move(fImgGrid->x(), 10);
            fImgGrid->setVisible(true);
        } else {
            fImgGrid->move(fImgGrid->x(), -50);
            fImgGrid->setVisible(false);
        }
    } else if (fcxDBGridKVO) {
        fImgGrid->move(fImgGrid->x(), -50);
        fImgGrid->setVisible(false);
    } else if (fComponentePaiGrid && FormPai) {
        if (!fPopUpGrid)
            fPopUpGrid = new QMenu(donoMenus());
        limpaMenu(fPopUpGrid);
        MontaMenuGrids(fComponentePaiGrid);
        if (!fPopUpGrid->actions().isEmpty())
            SelecionaGrid(fPopUpGrid->actions().first());
    }
}

void TcxDBGridPanelKVO::MontaMenuGrids(QObject *Container)
{
    QWidget *form = formDeBusca();
    // Nothing is listed without a form, a container or the menu.
    if (!form || !Container || !fPopUpGrid)
        return;
    // std::function lets the lambda call itself for nested containers.
    const std::function<void(QObject *)> walk = [&](QObject *container) {
        const QObjectList children = container->children();
        for (QObject *child : children) {
            auto *w = qobject_cast<QWidget *>(child);
            // Only widgets that are the form or lie inside it are listed or searched.
            if (!w || !(w == form || form->isAncestorOf(w)))
                continue;
            if (auto *grid = qobject_cast<TcxDBGridKVO *>(w)) {
                const QString keyword = grid->property("HelpKeyword").toString(); // see above
                // The caption is the HelpKeyword, or the object name when that is blank. The
                // tooltip always carries the object name, the key used by marcaItensGrid and
                // SelecionaGrid.
                QAction *item = fPopUpGrid->addAction(keyword.trimmed().isEmpty() ? grid->objectName() : keyword);
                item->setToolTip(grid->objectName());
                item->setCheckable(true);
                connect(item, &QAction::triggered, this, guarded([this, item] { SelecionaGrid(item); }));
            } else if (qobject_cast<QGroupBox *>(w) || qobject_cast<QTabWidget *>(w)
                       || qobject_cast<QFrame *>(w) || w->metaObject() == &QWidget::staticMetaObject) {
                // group boxes, page controls and their pages, panels
                walk(w);
            }
        }
    };
    walk(Container);
    // The popup is attached once and reused on each rebuild.
    if (fImgGrid->popupMenu() != fPopUpGrid)
        fImgGrid->setPopupMenu(fPopUpGrid);
    marcaItensGrid();
}

void TcxDBGridPanelKVO::marcaItensGrid()
{
    if (!fPopUpGrid || !fcxDBGridKVO)
        return;
    // The check mark goes to the item whose object name matches the associated grid.
    for (QAction *item : fPopUpGrid->actions())
        item->setChecked(item->toolTip() == fcxDBGridKVO->objectName());
}

void TcxDBGridPanelKVO::SelecionaGrid(QAction *Sender)
{
    if (!Sender)
        return;
    QWidget *form = formDeBusca();
    if (!form)
        return;
    const QString name = Sender->toolTip();
    // Only a grid counts; a component of that name of another kind changes nothing.
    TcxDBGridKVO *grid = form->objectName() == name ? qobject_cast<TcxDBGridKVO *>(form) : nullptr;
    if (!grid)
        grid = form->findChild<TcxDBGridKVO *>(name);
    if (!grid)
        return;
    setcxDBGridKVO(grid);
    ajustaHintsDaGrade();
    marcaItensGrid();
}

void TcxDBGridPanelKVO::imgGridClick()
{
    // The menu is rebuilt on every click, so it reflects grids added since. Without a container it
    // opens empty.
    if (!fPopUpGrid)
        fPopUpGrid = new QMenu(donoMenus());
    limpaMenu(fPopUpGrid);
    if (fComponentePaiGrid)
        MontaMenuGrids(fComponentePaiGrid);
    fPopUpGrid->popup(QCursor::pos());
}

// ---------------------------------------------------------------- pointer refresh

void TcxDBGridPanelKVO::AtualizaPainel()
{
    // The layout menus, for a view they were not built for. The user only moved the
    // pointer: a click that arrives while the menus are read from the database runs once
    // they are built, not dropped by the wait.
    if (GridAssociada()) {
        ::GridView *view = fcxDBGridKVO->activeView();
        // With no active view the key is an empty name.
        const QString nome = view ? view->Name() : QString();
        // Rebuilds only when the menus were built for a different view, so ordinary pointer moves
        // cost nothing.
        if (!m_configuracao->menusMontadosPara(nome)) {
            ClickHold clicks;
            // The text given to withContext describes a failure to read the saved layouts, in the
            // panel's language.
            withContext(fIdioma == 2 ? QStringLiteral("No fue posible leer las configuraciones grabadas de la grada.")
                                     : QStringLiteral("Não foi possível ler as configurações gravadas da grade."),
                        [&] { m_configuracao->atualizaMenus(nome); });
        }
    }
    // the texts; the first time, the grouping buttons
    AjustaIdioma();
    // Runs once, on the first refresh that finds a grid; the flag stops later pointer moves from
    // redoing it.
    if (!fbPvConfiguracaoInicial && GridAssociada()) {
        AjustaOpcoesAgrupamento();
        fbPvConfiguracaoInicial = true;
    }
}

