#pragma once

#include "Error.h"

#include <QString>
#include <QVector>

// Why one driver candidate of an open did not connect.
struct AttemptFailure
{
    // In rising order of relevance to the user: a missing driver says least about the
    // connection, a settings value no driver can carry more, and an answer (a refused
    // login, an unreachable host, a missing database, any other error of a driver that
    // was there) says most.
    enum class Kind { DriverMissing, Refused, Answer };

    QString driver; // the candidate, as the user would recognise it
    QString text;   // the driver's own message
    Kind kind = Kind::Answer;

    // Reads a driver's message: the driver manager's "driver not found" messages
    // (unixODBC's and Windows') are DriverMissing, anything else is an Answer.
    static AttemptFailure fromDriver(const QString &driver, const QString &text);
};

// An open that failed with every candidate. Its message is that of the most relevant
// attempt (the last of the most relevant kind); when no driver was there at all it
// says so and names every candidate tried.
class ConnectFailure : public KvoError
{
public:
    explicit ConnectFailure(QVector<AttemptFailure> failures);

    const QVector<AttemptFailure> &failures() const { return m_failures; }
    // The failures of two opens tried one after the other, as one.
    static ConnectFailure joined(const ConnectFailure &first, const ConnectFailure &second);

private:
    static QString messageFor(const QVector<AttemptFailure> &failures);

    QVector<AttemptFailure> m_failures;
};
