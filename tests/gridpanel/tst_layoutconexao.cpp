// The layout commands on a PostgreSQL connection whose session the server ended: the user
// is told the connection was lost, not that the layout table is missing.
#include "Backends.h"
#include "GridTableView.h"
#include "PainelTeste.h"
#include "RecordingUiServices.h"
#include "cxDBGridKVO.h"
#include "cxDBGridPanelKVO.h"

#include <QSignalSpy>
#include <QtTest>

class TestLayoutConexao : public QObject
{
    Q_OBJECT
private slots:
    void gravarAposSessaoEncerrada_data();
    void gravarAposSessaoEncerrada();
};

// Two rows: in one the layout table exists, in the other it does not. In both, the first error
// must report the lost connection, and no error may carry the missing-table text.
void TestLayoutConexao::gravarAposSessaoEncerrada_data()
{
    QTest::addColumn<bool>("comTabela");
    QTest::newRow("tabela existe") << true;
    QTest::newRow("tabela não existe") << false;
}

void TestLayoutConexao::gravarAposSessaoEncerrada()
{
    QFETCH(bool, comTabela);
    // A PostgreSQL backend that cannot be reached fills skip with the reason, and the test is
    // skipped instead of failing.
    Backend b{Backend::Postgres};
    if (!b.skip.isEmpty())
        QSKIP(qPrintable(b.skip));
    if (comTabela)
        b.createTables();
    ScopedUi ui;

    QWidget form;
    form.setObjectName(QStringLiteral("Form1"));
    auto *grid = new TcxDBGridKVO(&form);
    grid->NomeFormPai = QStringLiteral("Form1");
    grid->setUsuario(7);
    grid->setSQLConnection(b.connection.get());
    GridLevel *level = grid->createLevel(QStringLiteral("nivel"));
    GridTableView *view = grid->createTableView(QStringLiteral("cxgrdbtblvwLock"));
    level->setGridView(view);
    GridColumn *coluna = view->createColumn();
    coluna->setObjectName(QStringLiteral("colSPID"));
    coluna->setFieldName(QStringLiteral("SPID"));
    auto *panel = new TcxDBGridPanelKVO(&form);
    panel->setcxDBGridKVO(grid);

    // The server ends the session.
    const qint64 pid = b.connection->query(QStringLiteral("select pg_backend_pid()")).at(0, 0).toLongLong();
    // A second session opened with the same driver and parameters ends the grid's session by its
    // backend pid.
    SQLConnection dba;
    dba.driverName = b.connection->driverName;
    dba.Params = b.connection->Params;
    dba.open();
    dba.query(QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
    // Polls until the server no longer lists the pid, so the click below happens only after the
    // session is really gone.
    QTRY_COMPARE(dba.query(QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(pid))
                     .at(0, 0)
                     .toInt(),
                 0);
    // Created after the termination, so it counts only the change the save itself causes.
    QSignalSpy fechada(b.connection.get(), &SQLConnection::connectedChanged);

    QTest::mouseClick(botao(panel, "fBtnSalvarConf"), Qt::LeftButton);
    const QStringList erros = ui->errorTexts();
    QVERIFY2(!erros.isEmpty(), "no error shown");
    QVERIFY2(erros.first().startsWith(QStringLiteral("Erro ao gravar as configurações da grade!\n"
                                                     "A conexão com o banco de dados foi perdida")),
             qPrintable(erros.join(u'|')));
    for (const QString &e : erros)
        QVERIFY2(!e.contains(QStringLiteral("não existe neste banco")), qPrintable(e));
    QVERIFY(!b.connection->connected());
    // Exactly one connectedChanged means the save closed the connection once, not once per failed
    // statement.
    QCOMPARE(fechada.size(), 1);
}

QTEST_MAIN(TestLayoutConexao)
#include "tst_layoutconexao.moc"
