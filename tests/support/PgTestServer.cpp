/*
 * Starts a throwaway PostgreSQL 15 server for a test and stops it again. The constructor checks
 * the prerequisites, creates a temporary folder, runs initdb with trust authentication, and then
 * starts the server with pg_ctl on a free localhost port. Any failure leaves its reason in m_error
 * and returns early, and the server counts as running only when m_started is set. When the test
 * runs as root, each command goes through runuser as the postgres user.
 */
#include "PgTestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QTcpServer>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin/");

// Listening on port 0 lets the system pick a free port, and the port is freed when probe is
// destroyed. Another process can take it before the server binds it, which is why the start is
// retried. Returns 0 when listening fails.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}
} // namespace

// Returns an empty string when everything is present. Otherwise it returns the first missing item,
// checked in this order: binaries, Qt driver, then the root-only needs.
QString PgTestServer::unavailableReason()
{
    for (const char *tool : {"initdb", "pg_ctl", "postgres"})
        if (!QFileInfo(kBin + QLatin1String(tool)).isExecutable())
            return QStringLiteral("PostgreSQL 15 server binaries not installed (%1%2 missing)").arg(kBin, QLatin1String(tool));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return QStringLiteral("Qt's QPSQL driver not installed (libqt6sql6-psql)");
    if (geteuid() == 0) {
        if (!getpwnam("postgres"))
            return QStringLiteral("running as root and there is no 'postgres' user to run the server");
        if (!QFileInfo(QStringLiteral("/usr/sbin/runuser")).isExecutable()
            && !QFileInfo(QStringLiteral("/sbin/runuser")).isExecutable())
            return QStringLiteral("running as root and runuser is missing");
    }
    return QString();
}

// Output and errors are merged, and output is filled even on failure. Returns true only for a
// normal exit with code 0 within 60 seconds.
bool PgTestServer::run(const QStringList &command, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = command;
    QString program = args.takeFirst();
    if (m_asPostgres) {
        // For example, {initdb, -D, d} becomes runuser -u postgres -- initdb -D d.
        args = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + args;
        program = QStringLiteral("runuser");
    }
    process.start(program, args);
    const bool finished = process.waitForFinished(60000);
    const QString text = QString::fromLocal8Bit(process.readAll());
    if (output)
        *output = text;
    // On timeout the process is killed and briefly awaited, so that it is not left running.
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

PgTestServer::PgTestServer(const QStringList &settings)
{
    m_error = unavailableReason();
    if (!m_error.isEmpty())
        return;
    // The QTemporaryDir removes the folder when this object is destroyed. That happens after the
    // destructor body has stopped the server.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kvo-pg-XXXXXX"));
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    m_data = m_dir->path() + QStringLiteral("/data");
    if (geteuid() == 0) {
        const passwd *pw = getpwnam("postgres");
        // getpwnam cannot be null here, because unavailableReason already checked it.
        if (chown(QFile::encodeName(m_dir->path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
            m_error = QStringLiteral("cannot give the temporary folder to postgres");
            return;
        }
        m_asPostgres = true;
    }
    QString out;
    if (!run({kBin + QStringLiteral("initdb"), QStringLiteral("-D"), m_data, QStringLiteral("-U"), user(),
              QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
              QStringLiteral("--no-sync")},
             &out)) {
        m_error = QStringLiteral("initdb failed: ") + out;
        return;
    }
    // Each attempt takes a fresh port. out keeps only the last attempt's output.
    for (int attempt = 0; attempt < 3 && !m_started; ++attempt) {
        m_port = freePort();
        QString options = QStringLiteral("-p %1 -h 127.0.0.1 -k %2 -F -c fsync=off -c max_prepared_transactions=10")
                              .arg(m_port)
                              .arg(m_dir->path());
        for (const QString &setting : settings)
            options += QStringLiteral(" -c ") + setting;
        // -w waits, for up to 60 seconds, until the server accepts connections.
        m_started = run({kBin + QStringLiteral("pg_ctl"), QStringLiteral("-D"), m_data, QStringLiteral("-o"), options,
                         QStringLiteral("-l"), m_dir->path() + QStringLiteral("/log"), QStringLiteral("-w"),
                         QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("start")},
                        &out);
    }
    if (!m_started) {
        m_error = QStringLiteral("pg_ctl start failed: ") + out;
        return;
    }
    // The watchdog is started only once the server is running.
    startWatchdog();
}

// The destructor stops the server when the test ends in any ordinary way (a failed check
// included). A test process that is killed or crashes runs no destructor: a watchdog outside
// it stops the server and removes its folder once the process is gone.
void PgTestServer::startWatchdog()
{
    const QString stop = QStringLiteral("%1pg_ctl -D '%2' -m immediate -w stop").arg(kBin, m_data);
    // Polls /proc/<pid> once a second. When the test process is gone, it stops the server
    // immediately and deletes the folder.
    const QString script =
        QStringLiteral("while [ -d /proc/%1 ]; do sleep 1; done; %2 >/dev/null 2>&1; rm -rf '%3'")
            .arg(QCoreApplication::applicationPid())
            .arg(m_asPostgres ? QStringLiteral("runuser -u postgres -- ") + stop : stop, m_dir->path());
    QProcess watchdog;
    watchdog.setProgram(QStringLiteral("/bin/sh"));
    watchdog.setArguments({QStringLiteral("-c"), script});
    watchdog.setStandardInputFile(QProcess::nullDevice());
    watchdog.setStandardOutputFile(QProcess::nullDevice());
    watchdog.setStandardErrorFile(QProcess::nullDevice());
    // Detached, so it outlives the test process. Its standard streams go to the null device.
    watchdog.startDetached();
}

// Stops the server in immediate mode. A server that never started is not stopped, and the
// command's output is discarded.
PgTestServer::~PgTestServer()
{
    if (m_started)
        run({kBin + QStringLiteral("pg_ctl"), QStringLiteral("-D"), m_data, QStringLiteral("-m"),
             QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
}
