/*
 * Sends each blocker's ending statement over an open connection, records every attempt in
 * `registro` and reports each outcome as soon as it is known. Blockers with an empty statement are
 * skipped.
 */
#include "EliminaBloqueadores.h"

#include "RegistroEliminacoes.h"
#include "SQLConnection.h"
#include "UiServices.h"

#include <QDir>
#include <exception>

QVector<ResultadoEliminacao> eliminaBloqueadores(SQLConnection &conexao, const QVector<Bloqueadores::Bloqueador> &bloqueadores,
                                                 Bloqueadores::Banco banco, const QString &base,
                                                 RegistroEliminacoes &registro,
                                                 const std::function<void(const ResultadoEliminacao &)> &aoEnviar)
{
    QVector<ResultadoEliminacao> resultados;
    // Set on the first record that cannot be written, so the warning shows once per call.
    bool avisado = false;
    for (const Bloqueadores::Bloqueador &b : bloqueadores) {
        if (b.comando.isEmpty())
            continue;
        ResultadoEliminacao r;
        r.comando = b.comando;
        try {
            if (banco == Bloqueadores::Banco::PostgreSQL) {
                // pg_terminate_backend answers false for a process that is no backend.
                const RecordData linhas = conexao.Query(b.comando);
                // Done only when exactly one row comes back holding true; an empty result counts
                // as refused.
                r.feito = linhas.rowCount() == 1 && linhas.at(0, 0).toBool();
                if (!r.feito)
                    r.mensagem = QStringLiteral("O servidor não encerrou a sessão %1.").arg(b.sessao);
            } else {
                // Other kinds succeed when the statement runs without throwing.
                conexao.ExecuteDirect(b.comando);
                r.feito = true;
            }
        } catch (const QueryTimeout &e) {
            // The server does not answer: the next kills would wait as long. The walk stops
            // here, with this statement in the record.
            registro.registra(banco, base, b, false, e.message());
            // The caller gets the timeout and none of the results gathered so far; earlier
            // outcomes reached `aoEnviar` only.
            throw;
        } catch (const std::exception &e) {
            // Any other error marks this blocker refused with the error's text, and the walk goes
            // on.
            r.feito = false;
            r.mensagem = QString::fromUtf8(e.what());
        }
        if (!registro.registra(banco, base, b, r.feito, r.mensagem) && !avisado) {
            avisado = true;
            ui().message(UiServices::Kind::Warning,
                         QStringLiteral("Não foi possível gravar o registro de eliminações em %1: %2")
                             .arg(QDir::toNativeSeparators(registro.caminho()), registro.erro()),
                         UiServices::Buttons::Ok);
        }
        resultados << r;
        if (aoEnviar)
            aoEnviar(r);
    }
    return resultados;
}
