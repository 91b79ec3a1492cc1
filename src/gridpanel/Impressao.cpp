// The print command of the command panel: the report of the grid's active view in the
// modal preview.
#include "ComandosPainel.h"

#include "AnsiCodePage.h"
#include "BusyLoop.h"
#include "Error.h"
#include "GridReport.h"
#include "GridTableView.h"
#include "PrintPreview.h"
#include "TableViewSource.h"
#include "UiServices.h"
#include "cxDBGridPanelKVO.h"

#include <QCursor>
#include <QDateTime>
#include <QLocale>

void ComandoImpressao::fBtnImprimirClick()
{
    if (m_painel.Idioma() == 1 && !m_painel.VerificaPermissao(340)) {
        ui().message(UiServices::Kind::Error, PermissaoFuncao::MensagemSemPermissao(340), UiServices::Buttons::Ok);
        return;
    }
    // the hosting form's menu, at the mouse
    if (QMenu *menu = m_painel.PopUpImprimir()) {
        menu->popup(QCursor::pos());
        return;
    }
    Imprimir();
}

namespace {
quint32 le32(const QByteArray &b, int at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
           | quint32(quint8(b[at + 3])) << 24;
}

// A whole Windows bitmap file: its header, and for an uncompressed bitmap every row of
// pixels present (a cut-off file is refused rather than shown with rows made up).
bool bitmapCompleto(const QByteArray &b)
{
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return false;
    const quint32 fileSize = le32(b, 2);
    const quint32 offset = le32(b, 10);
    if ((fileSize != 0 && fileSize > quint32(b.size())) || offset >= quint32(b.size()))
        return false;
    const qint64 width = qint32(le32(b, 18));
    const qint64 height = qAbs(qint64(qint32(le32(b, 22))));
    const int bits = quint8(b[28]) | quint8(b[29]) << 8;
    const quint32 compression = le32(b, 30);
    if (le32(b, 14) >= 40 && (compression == 0 || compression == 3) && width > 0 && bits > 0) {
        const qint64 row = (width * bits + 31) / 32 * 4;
        if (qint64(offset) + row * height > b.size())
            return false;
    }
    return true;
}

// The moment a report is built: the locale's short date and long time (without the
// time zone, which the long time of some locales carries).
QString dataHoraRelatorio()
{
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(now.time(), timeFormat.trimmed());
}
} // namespace

std::unique_ptr<GridReport> ComandoImpressao::MontaRelatorio()
{
    const TcxDBGridPanelKVO &p = m_painel;
    ::GridView *view = p.cxDBGridKVO()->activeView();
    if (!view || (view->kind() != GridViewKind::Table && view->kind() != GridViewKind::BandedTable))
        throw KvoError(p.Idioma() == 2 ? QStringLiteral("La vista activa de la grada no se puede imprimir.")
                                    : QStringLiteral("A visão ativa da grade não pode ser impressa."));
    auto report = std::make_unique<GridReport>(
        std::make_unique<report::TableViewSource>(static_cast<GridTableView *>(view->widget())));
    const bool es = p.Idioma() == 2;
    // the logo: one byte per character, through the ANSI code page, read as a bitmap
    if (!p.LogoTipo.isEmpty()) {
        bool ok = false;
        const QByteArray bytes = AnsiCodePage::encode(p.LogoTipo, &ok);
        QImage logo;
        if (!ok || !bitmapCompleto(bytes) || !logo.loadFromData(bytes, "BMP") || logo.isNull())
            throw KvoError(es ? QStringLiteral("El logotipo no es un mapa de bits (BMP) válido.")
                              : QStringLiteral("O logotipo não é um bitmap (BMP) válido."));
        report->setImages({logo});
    }
    report->setOrientation(p.RelOrientacao == PSPaisagem ? QPageLayout::Landscape : QPageLayout::Portrait);
    report->setHeaderDistanceMm(2.5);
    report->setTitle(QString());
    // the page texts
    GridReport::PageParts header;
    if (es) {
        header.left << QStringLiteral("Empresa:  ") + p.DescEmpresa << QStringLiteral("Sucursal: ") + p.DescRevenda;
    } else {
        if (!p.LogoTipo.isEmpty())
            header.left << QStringLiteral("[Image=0]");
        header.left << QStringLiteral("Empresa: ") + p.DescEmpresa << QStringLiteral("Revenda: ") + p.DescRevenda;
    }
    header.center << QString() << QString() << p.TituloRelatorio;
    header.right << QStringLiteral("Página: [Página #]")
                 << (es ? QStringLiteral(" Fecha: ") : QStringLiteral("  Data: ")) + dataHoraRelatorio();
    report->setPageHeader(header);
    GridReport::PageParts footer;
    footer.right << p.NomeUsuario;
    report->setPageFooter(footer);
    // the parts printed and the page fitting
    GridReport::Options options = report->options();
    options.footersOnEveryPage = false;
    if (p.AjustarAPagina)
        options.autoWidth = true;
    if (p.EncolherAPagina)
        options.shrinkToPageWidth = true;
    if (p.ImprimirUmGrupoPorPagina)
        options.oneGroupPerPage = true;
    if (!p.ImprimirBandHeaders)
        options.bandHeaders = false;
    if (!p.ImprimirGroupFooters)
        options.groupFooters = false;
    if (!p.ImprimirCaption)
        options.caption = false;
    if (!p.ImprimirHeaders)
        options.headers = false;
    if (!p.ImprimirFooters)
        options.footer = false;
    if (!p.ImprimirFilterBar)
        options.filterBar = false;
    report->setOptions(options);
    report->setFootNotes(p.TextoFootNotes, Qt::AlignLeft);
    return report;
}

void ComandoImpressao::Imprimir()
{
    if (!m_painel.GridAssociada())
        return;
    // a new report every time: nothing of an earlier preview is kept
    std::unique_ptr<GridReport> report;
    {
        BusyCursor busy;
        report = MontaRelatorio();
    }
    PrintPreviewDialog preview(*report, m_painel.window());
    ui().execDialog(preview);
}
