// The function permission check of the command panel's export and print commands.
#include "ComandosPainel.h"

#include "ErrorGuard.h"
#include "SQLDataSet.h"
#include "cxDBGridPanelKVO.h"

namespace {
const QString kDataSnap = QStringLiteral("DATASNAP");
} // namespace

PermissaoFuncao::PermissaoFuncao(TcxDBGridPanelKVO &painel) : m_painel(painel), m_consulta(new SQLDataSet(&painel))
{
    m_consulta->setObjectName(QStringLiteral("fsdsAux"));
}

PermissaoFuncao::~PermissaoFuncao() = default;

QString PermissaoFuncao::MensagemSemPermissao(int Funcao)
{
    return QStringLiteral("Usuário não possui permissão (%1) para utilizar esta opção.").arg(Funcao);
}

bool PermissaoFuncao::VerificaPermissao(int Funcao)
{
    TcxDBGridKVO *grade = m_painel.cxDBGridKVO();
    if (!m_painel.GridAssociada())
        return false;
    // integers only: their decimal text cannot carry anything but a number
    const QString sql = QStringLiteral("select FUNCAO from GER_FUNCAO_USUARIO where USUARIO = ")
                        + QString::number(grade->Usuario()) + QStringLiteral(" and FUNCAO  = ")
                        + QString::number(Funcao);
    if (!ConexaoDisponivel(m_painel))
        return false;
    // Errors of the database or of the remote call go on, under a line saying what failed.
    return withContext(QStringLiteral("Não foi possível verificar a permissão (%1) do usuário.").arg(Funcao), [&] {
        if (m_painel.Tecnologia() == kDataSnap) {
            // remote mode; a remote server without its client is refused, contacting nothing
            TdmConexaoServerClient *cliente = m_painel.ConexaoServerClient();
            if (!cliente)
                return false;
            return cliente->ExecutaSQLInteger(sql) > 0;
        }
        // direct mode
        m_consulta->GetMetadata = false;
        m_consulta->setSQLConnection(grade->sqlConnection());
        m_consulta->close();
        m_consulta->CommandText = sql;
        m_consulta->open();
        const bool permitido = !m_consulta->isEmpty();
        m_consulta->close();
        return permitido;
    });
}

