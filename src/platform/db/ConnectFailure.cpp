#include "ConnectFailure.h"

#include <QStringList>

AttemptFailure AttemptFailure::fromDriver(const QString &driver, const QString &text)
{
    AttemptFailure f;
    f.driver = driver;
    f.text = text;
    // unixODBC: "[unixODBC][Driver Manager]Can't open lib 'X' : file not found" (not
    // installed) or "...Data source name not found..." (not registered); Windows: "[Microsoft]
    // [ODBC Driver Manager] Data source name not found and no default driver specified".
    const bool fromManager = text.contains(QStringLiteral("Driver Manager"), Qt::CaseInsensitive);
    const bool notFound = text.contains(QStringLiteral("Can't open lib"), Qt::CaseInsensitive)
        || text.contains(QStringLiteral("Data source name not found"), Qt::CaseInsensitive)
        || text.contains(QStringLiteral("IM002"));
    f.kind = fromManager && notFound ? Kind::DriverMissing : Kind::Answer;
    return f;
}

ConnectFailure::ConnectFailure(QVector<AttemptFailure> failures)
    : KvoError(messageFor(failures)), m_failures(std::move(failures))
{
}

ConnectFailure ConnectFailure::joined(const ConnectFailure &first, const ConnectFailure &second)
{
    return ConnectFailure(first.failures() + second.failures());
}

QString ConnectFailure::messageFor(const QVector<AttemptFailure> &failures)
{
    if (failures.isEmpty())
        return QStringLiteral("Falha ao conectar.");
    AttemptFailure::Kind best = AttemptFailure::Kind::DriverMissing;
    for (const AttemptFailure &f : failures)
        best = std::max(best, f.kind);
    if (best != AttemptFailure::Kind::DriverMissing) {
        for (auto it = failures.crbegin(); it != failures.crend(); ++it)
            if (it->kind == best)
                return it->text;
    }
    QStringList lines{QStringLiteral("Nenhum dos drivers de banco de dados tentados está instalado:")};
    for (const AttemptFailure &f : failures)
        lines << QStringLiteral("%1: %2").arg(f.driver, f.text);
    return lines.join(u'\n');
}
