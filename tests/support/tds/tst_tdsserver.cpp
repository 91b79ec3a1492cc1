// Proves tds::TestServer against the client stack the application uses:
// Qt's QODBC driver -> unixODBC -> FreeTDS, with DSN-less connection strings.
#include "TdsTestServer.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpSocket>
#include <QTest>

#include <clocale>
#include <memory>

using tds::Column;
using tds::ResultSet;
using tds::Type;

// Registers Column with Qt's meta-type system, so typeRoundTrip_data can add a Column data column
// and typeRoundTrip can QFETCH it.
Q_DECLARE_METATYPE(tds::Column)

namespace {

// ODBC connection-string value in braces, '}' doubled as the ODBC grammar asks.
QString odbcBraced(QString value) { return u'{' + value.replace(u'}', QStringLiteral("}}")) + u'}'; }

// Builds a result set with one Int column named name and a single row holding value, the trivial
// answer for statements such as "SELECT 1".
ResultSet singleInt(const QString& name, int value) { return {{{name, Type::Int}}, {{value}}}; }

// --- a bare TDS client, for what FreeTDS would not notice ----------------------

void putLe(QByteArray& out, quint64 value, int bytes)
{
    // Writes the low bytes of value, least significant first, and drops any bits above 8 * bytes;
    // value 0x0409 with bytes 4 appends 09 04 00 00.
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// Encodes each UTF-16 code unit as two little-endian bytes, the form TDS uses for text in LOGIN7
// and in SQL batches; a character outside the BMP becomes its two surrogates, so the result is
// always twice s.size() bytes.
QByteArray utf16le(const QString& s)
{
    QByteArray out;
    for (QChar ch : s)
        putLe(out, ch.unicode(), 2);
    return out;
}

// Wraps payload in a single TDS packet: a type byte, the end-of-message status, a big-endian total
// length that counts the 8 header bytes, then four fixed header bytes. For the one-byte pre-login
// payload the length is 9, written as 00 09. The length field holds 16 bits, so payloads must stay
// below 65528 bytes.
QByteArray packet(quint8 type, const QByteArray& payload)
{
    QByteArray out;
    out.append(char(type));
    out.append(char(0x01)); // end of message
    out.append(char((payload.size() + 8) >> 8));
    out.append(char((payload.size() + 8) & 0xFF));
    out.append(QByteArray::fromHex("00000100"));
    return out + payload;
}

// LOGIN7 for TDS 7.4 asking for the given packet size.
QByteArray login7(const QString& user, const QString& password, const QString& database, quint32 packetSize)
{
    // LOGIN7 carries the password scrambled: each UTF-16 byte has its nibbles swapped and is XORed
    // with 0xA5. For 's' (0x73) the int expression gives 0x737, the XOR makes 0x792, and the
    // quint8 cast keeps 0x92.
    QByteArray scrambled = utf16le(password);
    for (char& c : scrambled) {
        const quint8 b = quint8(c);
        c = char(quint8(((b << 4) | (b >> 4)) ^ 0xA5));
    }
    // These nine arrays fill the nine offset/length slots in this order; the two empty arrays
    // still get an offset and a zero length.
    const QList<QByteArray> fields = {utf16le("probe-host"), utf16le(user), scrambled, utf16le("probe"),
                                      utf16le("127.0.0.1"),  QByteArray(),  utf16le("raw"), QByteArray(),
                                      utf16le(database)};
    // Size of the fixed part: 36 bytes of header fields written into out, 36 for the nine
    // offset/length pairs, 6 for the client id, 12 for the three trailing pairs and 4 for the long
    // SSPI length, 36 + 36 + 6 + 12 + 4 = 94. The variable data starts right after it.
    constexpr int fixedSize = 94;
    QByteArray offsets, data;
    for (const QByteArray& f : fields) {
        // Each offset counts bytes from the start of the LOGIN7 record, while the length counts
        // UTF-16 characters, hence f.size() / 2.
        putLe(offsets, fixedSize + data.size(), 2);
        putLe(offsets, f.size() / 2, 2);
        data += f;
    }
    offsets += QByteArray(6, '\0');                      // client id
    // These three fields are empty, so each points at the end of the data with a zero length.
    for (int i = 0; i < 3; ++i) {                         // SSPI, attach file, change password
        putLe(offsets, fixedSize + data.size(), 2);
        putLe(offsets, 0, 2);
    }
    putLe(offsets, 0, 4);                                 // long SSPI length
    QByteArray out;
    // Total record length, fixed part plus data.
    putLe(out, fixedSize + data.size(), 4);
    // Requested TDS version; its top byte 0x74 is the major version the server reports in
    // lastLogin().tdsVersion.
    putLe(out, 0x74000004, 4);
    // The packet size the client asks for; repliesSplitAtNegotiatedPacketSize passes 512 to make
    // the server cut its replies small.
    putLe(out, packetSize, 4);
    putLe(out, 7, 4);                                     // client program version
    putLe(out, 4242, 4);                                  // client PID
    putLe(out, 0, 4);                                     // connection id
    out += QByteArray::fromHex("e0030000");               // option flags
    putLe(out, 0, 4);                                     // time zone
    putLe(out, 0x0409, 4);                                // LCID
    return out + offsets + data;
}

// Reads packets up to the one marked end-of-message.
QList<QByteArray> readMessage(QTcpSocket& socket)
{
    QList<QByteArray> packets;
    QByteArray buffer;
    for (;;) {
        // Takes every complete packet already buffered before waiting for more data. The length is
        // read big-endian from header bytes 2 and 3.
        while (buffer.size() >= 8) {
            const int length = (quint8(buffer.at(2)) << 8) | quint8(buffer.at(3));
            // A length below the 8-byte header cannot be parsed. Like a packet not yet fully
            // received, it leaves the inner loop to wait for more bytes, which ends at the timeout
            // below.
            if (length < 8 || buffer.size() < length)
                break;
            packets << buffer.left(length);
            buffer.remove(0, length);
            // Status bit 0x01 marks the last packet of the message. Any bytes after it stay in the
            // local buffer and are discarded.
            if (packets.last().at(1) & 0x01)
                return packets;
        }
        // Three seconds without data ends the read with whatever packets have arrived, possibly
        // none. A silent server therefore gives a short reply instead of a hang.
        if (!socket.waitForReadyRead(3000))
            return packets;
        buffer += socket.readAll();
    }
}

// Joins the payloads by dropping each 8-byte header. An empty list gives an empty array, which
// rawLogin treats as failure.
QByteArray payloadOf(const QList<QByteArray>& packets)
{
    QByteArray out;
    for (const QByteArray& p : packets)
        out += p.mid(8);
    return out;
}

// Pre-login and login on a bare socket; returns the login reply.
QByteArray rawLogin(QTcpSocket& socket, quint16 port, const QString& password, quint32 packetSize)
{
    // Returns an empty array when the connection is not made within 2 s or when no pre-login
    // answer arrives. Callers that look for a token byte in the result then fail cleanly.
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000))
        return {};
    socket.write(packet(0x12, QByteArray::fromHex("ff"))); // pre-login without options
    // Only the arrival of a pre-login reply is checked; its contents are not read.
    if (payloadOf(readMessage(socket)).isEmpty())
        return {};
    // Packet type 0x10 carries LOGIN7. The user and database match the values the ODBC connection
    // string sends.
    socket.write(packet(0x10, login7("KVO", password, "vestra", packetSize)));
    return payloadOf(readMessage(socket));
}

// ALL_HEADERS with a transaction descriptor, as TDS 7.2+ requires.
QByteArray allHeaders()
{
    // The total length is 22: the 4-byte total itself plus one 18-byte header. That header holds a
    // 4-byte header length, a 2-byte type 2, an 8-byte transaction descriptor and a 4-byte
    // outstanding request count of 1.
    QByteArray out;
    putLe(out, 22, 4);
    putLe(out, 18, 4);
    putLe(out, 2, 2);
    putLe(out, 0, 8);
    putLe(out, 1, 4);
    return out;
}

} // namespace

// Drives tds::TestServer both through QODBC and through raw sockets. QtTest runs each private slot
// as a test, calls init() and cleanup() around each one, and takes the rows of each *_data slot
// for the test of the same name.
class TdsServerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void login_data();
    void login();
    void tdsVersions_data();
    void tdsVersions();
    void statementsAreRecordedInOrder();
    void spWho2LikeResult();
    void typeRoundTrip_data();
    void typeRoundTrip();
    void nonAsciiTextInCLocale();
    void messagesSpanningPackets();
    void scriptedError();
    void droppedConnectionMidResult();
    void hungLoginFailsWithinLoginTimeout();
    void cancellation();
    void concurrentAndRudeClients();
    void repliesSplitAtNegotiatedPacketSize();
    void preparedStatementsArriveAsRpc();
    void responderAnswersUnscriptedStatements();

private:
    QString connectionString(const QString& pwdField, const QString& extra = {}) const;
    QSqlDatabase connect(const QString& pwdField = QStringLiteral("{s3nh4}"), const QString& extra = {});

    // Recreated by init() for every test function and data row, so scripts, recorded statements,
    // counters and login settings never carry over between tests.
    std::unique_ptr<tds::TestServer> m_server;
    // Connection names handed out by connect(), kept so cleanup() can close and remove them; the
    // list's size also numbers the next name.
    QStringList m_connectionNames;
};

void TdsServerTest::initTestCase()
{
    // When the Qt ODBC plugin cannot be loaded, initTestCase fails and none of the tests run.
    QVERIFY2(QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")),
             "Qt's QODBC driver is missing (Debian: libqt6sql6-odbc)");
    // FreeTDS converts text to the character set of the current locale unless
    // the connection string names one (ClientCharset); pin a UTF-8 locale so
    // the results do not depend on how the test is started.
    QVERIFY(std::setlocale(LC_ALL, "C.UTF-8"));
}

void TdsServerTest::init()
{
    // Each test gets a new server. A start() result of 0 counts as failure, and port() is then
    // used for every connection.
    m_server = std::make_unique<tds::TestServer>();
    QVERIFY(m_server->start() != 0);
}

void TdsServerTest::cleanup()
{
    // database(name, false) fetches each connection without opening it. Closing before
    // removeDatabase ends the client sessions, and the server is stopped only after all of them
    // are gone.
    for (const QString& name : std::as_const(m_connectionNames)) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    m_connectionNames.clear();
    m_server->stop();
    m_server.reset();
}

// pwdField goes into the string verbatim, so callers must brace or escape it themselves. extra
// follows the trailing ';' and carries further key=value; pairs.
QString TdsServerTest::connectionString(const QString& pwdField, const QString& extra) const
{
    return QStringLiteral("Driver={FreeTDS};Server=127.0.0.1;Port=%1;Database=vestra;UID=KVO;PWD=%2;%3")
        .arg(m_server->port())
        .arg(pwdField, extra);
}

QSqlDatabase TdsServerTest::connect(const QString& pwdField, const QString& extra)
{
    // Names are tds0, tds1 and so on, in call order within one test. They stay unique because the
    // list is cleared only in cleanup().
    const QString name = QStringLiteral("tds%1").arg(m_connectionNames.size());
    m_connectionNames << name;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    db.setDatabaseName(connectionString(pwdField, extra));
    // The 5-second login timeout bounds a login the server never answers;
    // hungLoginFailsWithinLoginTimeout depends on it for its 4 s and 15 s bounds.
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=5"));
    // open() is not checked here. Callers test isOpen() and report lastError(), and
    // hungLoginFailsWithinLoginTimeout expects the open to fail.
    db.open();
    return db;
}

void TdsServerTest::login_data()
{
    // Each row gives the password the server should decode, the PWD value exactly as written in
    // the connection string, any extra connection-string text, and the application name expected
    // at the server, which is empty when APP is not set.
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("pwdField");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("appName");

    QTest::newRow("plain, with APP") << "s3nh4" << "{s3nh4}" << "APP=Gerenciador de Lock;"
                                     << "Gerenciador de Lock";
    // Braces let ';' and '=' sit inside the value. '{' needs no escaping, so odbcBraced leaves it
    // as it is.
    QTest::newRow("semicolon, equals, open brace") << "a;b=c{d" << odbcBraced("a;b=c{d") << "" << "";
    // The ODBC grammar doubles '}' inside braces. FreeTDS 1.3 does not undo the
    // doubling: it ends a braced value at the first '}' followed by ';' or the
    // end, and keeps every other character as written.
    QTest::newRow("close brace, ODBC escaping") << "p;w{d}x}" << odbcBraced("p;w{d}x}") << "" << "";
    // In "{p;w{d}x}}" the '}' after d is followed by 'x' and the next by '}', so only the final
    // '}' ends the value, leaving p;w{d}x} as sent. odbcBraced gives "{p;w{d}}x}}}", and the same
    // rule reads that as p;w{d}}x}}, which is why the previous row is expected to fail.
    QTest::newRow("close brace, as FreeTDS 1.3 reads it") << "p;w{d}x}" << "{p;w{d}x}}" << "" << "";
}

void TdsServerTest::login()
{
    QFETCH(QString, password);
    QFETCH(QString, pwdField);
    QFETCH(QString, extra);
    QFETCH(QString, appName);

    QSqlDatabase db = connect(pwdField, extra);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));

    const tds::LoginInfo login = m_server->lastLogin();
    // Exactly one login has reached the server since init() created it.
    QCOMPARE(m_server->loginCount(), 1);
    QCOMPARE(login.user, QStringLiteral("KVO"));
    QCOMPARE(login.database, QStringLiteral("vestra"));
    QCOMPARE(login.appName, appName);
    // FreeTDS is expected to report the local host name, which the connection string does not set.
    QCOMPARE(login.hostName, QHostInfo::localHostName());
    QCOMPARE(login.tdsVersion, 0x74000004u); // FreeTDS "auto" starts with 7.4
    // Continue lets the remaining checks run for that row after the expected password mismatch.
    QEXPECT_FAIL("close brace, ODBC escaping", "FreeTDS 1.3 keeps '}}' doubled in braced values", Continue);
    QCOMPARE(login.password, password);

    // the session is usable after the login reply
    m_server->script(QStringLiteral("SELECT DB_NAME()"), {{{{"", Type::NVarChar, 128}}, {{"vestra"}}}});
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QVERIFY2(q.exec(QStringLiteral("SELECT DB_NAME()")), qPrintable(q.lastError().text()));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("vestra"));
}

void TdsServerTest::tdsVersions_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<quint32>("major");

    QTest::newRow("7.1") << "7.1" << 0x71u;
    QTest::newRow("7.2") << "7.2" << 0x72u;
    QTest::newRow("7.3") << "7.3" << 0x73u;
    QTest::newRow("7.4") << "7.4" << 0x74u;
}

// The token layouts differ between 7.1 and 7.2+ (row counts, user types,
// line numbers, ALL_HEADERS); every version FreeTDS may pick must work.
void TdsServerTest::tdsVersions()
{
    QFETCH(QString, version);
    QFETCH(quint32, major);

    QSqlDatabase db = connect(QStringLiteral("{s3nh4}"), QStringLiteral("TDS_Version=%1;").arg(version));
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    // Only the top byte of the recorded version is compared; with TDS_Version=7.4 that is
    // 0x74000004 >> 24 = 0x74.
    QCOMPARE(m_server->lastLogin().tdsVersion >> 24, major);

    // Two result sets come in one reply. The first mixes a BigInt of 2^40 (too large for 32 bits),
    // non-ASCII NVarChar text and a Decimal, and ends with an all-NULL row. The second is reached
    // through nextResult().
    m_server->script(QStringLiteral("SELECT mixed"),
                     {{{{"b", Type::BigInt}, {"n", Type::NVarChar, 10}, {"d", Type::Decimal, 0, 10, 2}},
                       {{qint64(1) << 40, "ação", "-7.25"}, {QVariant(), QVariant(), QVariant()}}},
                      singleInt("second", 2)});
    m_server->scriptError(QStringLiteral("SELECT broken"), 208, QStringLiteral("Invalid object name 'broken'."));

    QSqlQuery q(db);
    q.setForwardOnly(true);
    QVERIFY2(q.exec(QStringLiteral("SELECT mixed")), qPrintable(q.lastError().text()));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toLongLong(), qint64(1) << 40);
    QCOMPARE(q.value(1).toString(), QStringLiteral("ação"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("-7.25"));
    QVERIFY(q.next());
    QVERIFY(q.isNull(0) && q.isNull(1) && q.isNull(2));
    QVERIFY(!q.next());
    QVERIFY(q.nextResult());
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 2);

    QVERIFY(!q.exec(QStringLiteral("SELECT broken")));
    QVERIFY(q.lastError().text().contains(QStringLiteral("Invalid object name 'broken'.")));

    // An unscripted statement gets the default answer, and numRowsAffected() must report 0 for it
    // in every TDS version.
    QVERIFY2(q.exec(QStringLiteral("DELETE FROM nothing")), qPrintable(q.lastError().text()));
    QCOMPARE(q.numRowsAffected(), 0);
}

void TdsServerTest::statementsAreRecordedInOrder()
{
    QSqlDatabase db = connect();
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    // Statements the driver sends while connecting would otherwise head the list and shift the
    // comparison below.
    m_server->clearStatements(); // drop what the driver sends while connecting

    const QStringList sent = {QStringLiteral("SET LANGUAGE 'Brazilian'"),
                              QStringLiteral("SET LOCK_TIMEOUT 5000"),
                              QStringLiteral("EXEC dbo.unknown_proc @x = 1")};
    // Wall-clock bounds taken around the loop; every recorded time must fall between them.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    for (const QString& sql : sent) {
        // unknown batches get an empty result: success, no columns, no rows
        QVERIFY2(q.exec(QStringLiteral("\n  %1  \n").arg(sql)), qPrintable(q.lastError().text()));
        QVERIFY(!q.isSelect());
        QVERIFY(!q.next());
        QCOMPARE(q.numRowsAffected(), 0);
        // The 20 ms pause spaces the statements out, so consecutive timestamps below must differ
        // by at least 20 ms.
        QTest::qWait(20);
    }
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    // Waits up to 1 s for three recorded statements before reading the list.
    QVERIFY(m_server->waitForStatements(sent.size(), 1000));
    QCOMPARE(m_server->statements(), sent); // trimmed, in order
    const QVector<qint64> times = m_server->statementTimes();
    QCOMPARE(times.size(), sent.size());
    QVERIFY(times.first() >= before);
    QVERIFY(times.last() <= after);
    for (int i = 1; i < times.size(); ++i)
        QVERIFY2(times.at(i) >= times.at(i - 1) + 20, "times follow the order and the pauses between statements");

    // A short wait for a fourth statement must time out, so nothing beyond the three was recorded.
    // Clearing must empty both the texts and their times.
    QVERIFY(!m_server->waitForStatements(sent.size() + 1, 50));
    m_server->clearStatements();
    QVERIFY(m_server->statements().isEmpty());
    QVERIFY(m_server->statementTimes().isEmpty());
}

void TdsServerTest::spWho2LikeResult()
{
    // The column layout follows sp_who2's, with SPID appearing twice. The field names must come
    // back in this order, with the duplicate kept.
    const QVector<Column> columns = {
        {"SPID", Type::Char, 5},         {"Status", Type::VarChar, 30},   {"Login", Type::NVarChar, 128},
        {"HostName", Type::NVarChar, 128}, {"BlkBy", Type::Char, 5},        {"DBName", Type::NVarChar, 128},
        {"Command", Type::VarChar, 16},  {"CPUTime", Type::Int},          {"DiskIO", Type::Int},
        {"LastBatch", Type::VarChar, 14}, {"ProgramName", Type::NVarChar, 128}, {"SPID", Type::Char, 5},
        {"REQUESTID", Type::Int},
    };
    const ResultSet who = {columns,
                           {
                               {"54", "sleeping", "KVO", "WS-01", "  .  ", QVariant(), "AWAITING COMMAND", 15, 0,
                                "12/11 06:00:01", "Gerenciador de Lock", "54", 0},
                               {"61", "SUSPENDED", "vendas", "WS-02", "54", "vestra", "UPDATE", 3120, 44,
                                "12/11 06:00:02", QVariant(), "61", 0},
                           }};
    m_server->script(QStringLiteral("EXEC sp_who2"), {who});

    QSqlDatabase db = connect();
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QVERIFY2(q.exec(QStringLiteral("EXEC sp_who2")), qPrintable(q.lastError().text()));

    const QSqlRecord rec = q.record();
    QCOMPARE(rec.count(), columns.size());
    for (int i = 0; i < columns.size(); ++i)
        QCOMPARE(rec.fieldName(i), columns.at(i).name);

    QVERIFY(q.next());
    // Char(5) pads on the right, so "54" comes back as "54   " with three spaces added. "  .  "
    // already fills five characters and comes back unchanged.
    QCOMPARE(q.value(0).toString(), QStringLiteral("54   "));
    QCOMPARE(q.value(1).toString(), QStringLiteral("sleeping"));
    QCOMPARE(q.value(4).toString(), QStringLiteral("  .  "));
    QVERIFY(q.isNull(5));
    QCOMPARE(q.value(6).toString(), QStringLiteral("AWAITING COMMAND"));
    QCOMPARE(q.value(7).toInt(), 15);
    QCOMPARE(q.value(10).toString(), QStringLiteral("Gerenciador de Lock"));
    QCOMPARE(q.value(11).toString(), QStringLiteral("54   "));

    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("61   "));
    QCOMPARE(q.value(2).toString(), QStringLiteral("vendas"));
    QCOMPARE(q.value(4).toString(), QStringLiteral("54   "));
    QCOMPARE(q.value(5).toString(), QStringLiteral("vestra"));
    QCOMPARE(q.value(8).toInt(), 44);
    QVERIFY(q.isNull(10));
    QCOMPARE(q.value(11).toString(), QStringLiteral("61   "));
    QVERIFY(!q.isNull(12));
    QCOMPARE(q.value(12).toInt(), 0);

    QVERIFY(!q.next());
    // Reading past the last row must leave no error.
    QVERIFY(!q.lastError().isValid());
}

void TdsServerTest::typeRoundTrip_data()
{
    QTest::addColumn<Column>("column");
    QTest::addColumn<QVariant>("sent");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<int>("metaType");

    // 500 ms is 150 ticks of datetime's 1/300-second resolution, so this value round-trips
    // exactly. 1753-01-01 is datetime's lower bound and lies before 1900-01-01, the day datetime
    // counts from, so its day count is negative.
    const QDateTime leapDay(QDate(2024, 2, 29), QTime(13, 45, 10, 500));
    const QDateTime earliest(QDate(1753, 1, 1), QTime(0, 0));

    // Each row gives the column, the value scripted, the value expected from the driver and the
    // meta type QODBC should report. "int min" is written -2147483647 - 1 because 2147483648 does
    // not fit an int literal.
    QTest::newRow("int max") << Column{"v", Type::Int} << QVariant(2147483647) << QVariant(2147483647)
                             << int(QMetaType::Int);
    QTest::newRow("int min") << Column{"v", Type::Int} << QVariant(-2147483647 - 1) << QVariant(-2147483647 - 1)
                             << int(QMetaType::Int);
    QTest::newRow("smallint") << Column{"v", Type::SmallInt} << QVariant(-32768) << QVariant(-32768)
                              << int(QMetaType::Short);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so any pass through double would
    // change the last digit.
    QTest::newRow("bigint beyond double") << Column{"v", Type::BigInt} << QVariant(Q_INT64_C(9007199254740993))
                                          << QVariant(Q_INT64_C(9007199254740993)) << int(QMetaType::LongLong);
    QTest::newRow("char padded") << Column{"v", Type::Char, 5} << QVariant("ab") << QVariant("ab   ")
                                 << int(QMetaType::QString);
    QTest::newRow("varchar latin-1") << Column{"v", Type::VarChar, 30} << QVariant("ação é") << QVariant("ação é")
                                     << int(QMetaType::QString);
    QTest::newRow("nvarchar beyond latin-1") << Column{"v", Type::NVarChar, 40} << QVariant("ação ✓ 日本語 Ωμ")
                                             << QVariant("ação ✓ 日本語 Ωμ") << int(QMetaType::QString);
    QTest::newRow("float") << Column{"v", Type::Float} << QVariant(3.141592653589793)
                           << QVariant(3.141592653589793) << int(QMetaType::Double);
    QTest::newRow("float negative tiny") << Column{"v", Type::Float} << QVariant(-1.5e-300)
                                         << QVariant(-1.5e-300) << int(QMetaType::Double);
    // Decimal columns report Double. With HighPrecision in typeRoundTrip their values are compared
    // as strings, which keeps all 38 digits of the next row.
    QTest::newRow("decimal(18,4)") << Column{"v", Type::Decimal, 0, 18, 4} << QVariant("-12345.6789")
                                   << QVariant("-12345.6789") << int(QMetaType::Double);
    QTest::newRow("decimal(38,10)") << Column{"v", Type::Decimal, 0, 38, 10}
                                    << QVariant("1234567890123456789012345678.1234567890")
                                    << QVariant("1234567890123456789012345678.1234567890") << int(QMetaType::Double);
    // 2.345 sent to a column of scale 2 must arrive as "2.35".
    QTest::newRow("decimal rounds to scale") << Column{"v", Type::Decimal, 0, 5, 2} << QVariant(2.345)
                                             << QVariant("2.35") << int(QMetaType::Double);
    QTest::newRow("datetime") << Column{"v", Type::DateTime} << QVariant(leapDay) << QVariant(leapDay)
                              << int(QMetaType::QDateTime);
    QTest::newRow("datetime before 1900") << Column{"v", Type::DateTime} << QVariant(earliest)
                                          << QVariant(earliest) << int(QMetaType::QDateTime);
}

// Each type goes out once with a value and once as NULL, in the same row.
void TdsServerTest::typeRoundTrip()
{
    QFETCH(Column, column);
    QFETCH(QVariant, sent);
    QFETCH(QVariant, expected);
    QFETCH(int, metaType);

    Column nullColumn = column;
    nullColumn.name = QStringLiteral("n");
    // Both columns share the type. The second is renamed to n and is always NULL, so one row
    // checks both the value and the NULL encoding of the same type.
    m_server->script(QStringLiteral("SELECT v, n"), {{{column, nullColumn}, {{sent, QVariant()}}}});

    QSqlDatabase db = connect();
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Only Decimal switches to HighPrecision, so its value arrives as text with every digit; the
    // other types keep the default policy.
    if (column.type == Type::Decimal)
        q.setNumericalPrecisionPolicy(QSql::HighPrecision); // exact digits, as text
    QVERIFY2(q.exec(QStringLiteral("SELECT v, n")), qPrintable(q.lastError().text()));
    // Both field types are checked, so the NULL column must carry the same metadata as the filled
    // one.
    QCOMPARE(q.record().field(0).metaType().id(), metaType);
    QCOMPARE(q.record().field(1).metaType().id(), metaType);
    QVERIFY(q.next());

    const QVariant value = q.value(0);
    QVERIFY(!value.isNull());
    // The comparison follows the type of the expected value. Int and Short rows are neither
    // LongLong nor Double, so they fall through to the string compare, such as "2147483647"
    // against "2147483647". Decimal rows expect strings as well.
    switch (expected.typeId()) {
    case QMetaType::LongLong:
        QCOMPARE(value.toLongLong(), expected.toLongLong());
        break;
    case QMetaType::Double:
        QCOMPARE(value.toDouble(), expected.toDouble());
        break;
    case QMetaType::QDateTime:
        QCOMPARE(value.toDateTime(), expected.toDateTime());
        break;
    default:
        QCOMPARE(value.toString(), expected.toString());
        break;
    }
    QVERIFY(q.isNull(1));
    QVERIFY(!q.next());
}

// Under a locale without UTF-8 FreeTDS garbles every non-ASCII character,
// nvarchar included, unless the connection string sets ClientCharset=UTF-8.
void TdsServerTest::nonAsciiTextInCLocale()
{
    const QString latin = QStringLiteral("ação é");
    const QString wide = QStringLiteral("ação ✓ 日本語");
    m_server->script(QStringLiteral("SELECT texts"),
                     {{{{"v", Type::VarChar, 20}, {"n", Type::NVarChar, 20}}, {{latin, wide}}}});

    // FreeTDS takes the character set from the locale when it connects, so only connect() runs
    // under "C". UTF-8 is restored before the QVERIFY below, because that QVERIFY returns early on
    // failure and would leave "C" set for later tests.
    QVERIFY(std::setlocale(LC_ALL, "C"));
    QSqlDatabase db = connect(QStringLiteral("{s3nh4}"), QStringLiteral("ClientCharset=UTF-8;"));
    QVERIFY(std::setlocale(LC_ALL, "C.UTF-8"));
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));

    QSqlQuery q(db);
    q.setForwardOnly(true);
    QVERIFY2(q.exec(QStringLiteral("SELECT texts")), qPrintable(q.lastError().text()));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), latin);
    QCOMPARE(q.value(1).toString(), wide);
}

// Requests and replies larger than one 4096-byte packet, and several result
// sets in one reply.
void TdsServerTest::messagesSpanningPackets()
{
    // 6000 'x' characters become 12000 bytes of UTF-16, about three 4096-byte packets, so the
    // server must reassemble the batch.
    const QString longSql = QStringLiteral("SELECT /* %1 */ 7 AS seven").arg(QString(6000, u'x'));
    m_server->script(longSql, {singleInt("seven", 7)});

    // 3000 rows carry "linha i " repeated ten times, e.g. 80 characters for row 0, well within the
    // width of 200. They give a reply of many packets, followed by a second result set.
    ResultSet big{{{"n", Type::Int}, {"t", Type::NVarChar, 200}}, {}};
    for (int i = 0; i < 3000; ++i)
        big.rows.append({i, QStringLiteral("linha %1 ").arg(i).repeated(10)});
    m_server->script(QStringLiteral("SELECT big"), {big, singleInt("after", 42)});

    QSqlDatabase db = connect();
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QSqlQuery q(db);
    q.setForwardOnly(true);

    QVERIFY2(q.exec(longSql), qPrintable(q.lastError().text()));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 7);
    QVERIFY(m_server->waitForStatements(1, 1000));
    // The long text must be recorded whole, equal to the scripted key.
    QCOMPARE(m_server->statements().last(), longSql);

    QVERIFY2(q.exec(QStringLiteral("SELECT big")), qPrintable(q.lastError().text()));
    int rows = 0;
    while (q.next()) {
        QCOMPARE(q.value(0).toInt(), rows);
        QCOMPARE(q.value(1).toString(), QStringLiteral("linha %1 ").arg(rows).repeated(10));
        ++rows;
    }
    // An error partway through would also end the loop. Checking lastError tells that apart from a
    // true end of rows.
    QVERIFY2(!q.lastError().isValid(), qPrintable(q.lastError().text()));
    QCOMPARE(rows, big.rows.size());
    QVERIFY(q.nextResult());
    QCOMPARE(q.record().fieldName(0), QStringLiteral("after"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 42);
    QVERIFY(!q.next());
    // A third result set must not appear.
    QVERIFY(!q.nextResult());
}

void TdsServerTest::scriptedError()
{
    const QString deadlock = QStringLiteral(
        "Transaction (Process ID 61) was deadlocked on lock resources with another process and has "
        "been chosen as the deadlock victim. Rerun the transaction.");
    // The error is keyed by the exact statement text. Its native code must reach QSqlError as the
    // string "1205".
    m_server->scriptError(QStringLiteral("UPDATE dbo.Pedido SET Status = 2 WHERE Id = 1"), 1205, deadlock, 13);
    m_server->script(QStringLiteral("SELECT 1"), {singleInt("one", 1)});

    QSqlDatabase db = connect();
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QVERIFY(!q.exec(QStringLiteral("UPDATE dbo.Pedido SET Status = 2 WHERE Id = 1")));
    QVERIFY2(q.lastError().text().contains(deadlock), qPrintable(q.lastError().text()));
    QCOMPARE(q.lastError().nativeErrorCode(), QStringLiteral("1205"));

    // an error ends the batch, not the session
    QVERIFY2(q.exec(QStringLiteral("SELECT 1")), qPrintable(q.lastError().text()));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
}

void TdsServerTest::droppedConnectionMidResult()
{
    // Five rows are scripted, but scriptDrop ends the connection during the reply. The test
    // accepts either a failed exec or rows that stop early, as long as at most two arrive, in
    // order, and an error is left behind.
    ResultSet locks{{{"spid", Type::Int}, {"resource", Type::VarChar, 60}}, {}};
    for (int i = 0; i < 5; ++i)
        locks.rows.append({50 + i, QStringLiteral("KEY: 5:72057594043039744 (%1)").arg(i)});
    m_server->scriptDrop(QStringLiteral("SELECT * FROM sys.dm_tran_locks"), locks, 2);

    QSqlDatabase db = connect();
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QElapsedTimer timer;
    timer.start();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    int rows = 0;
    // exec can already fail if the drop comes before the first row, hence the if.
    if (q.exec(QStringLiteral("SELECT * FROM sys.dm_tran_locks"))) {
        while (q.next()) {
            QCOMPARE(q.value(0).toInt(), 50 + rows);
            ++rows;
        }
    }
    QVERIFY2(q.lastError().isValid(), "a reply cut short must surface as an error");
    QVERIFY(rows <= 2);
    QVERIFY2(timer.elapsed() < 5000, "the drop must be noticed at once, not after a timeout");

    // the session is gone; later statements fail fast too
    timer.restart();
    // The same QSqlQuery is reused on the dead connection and must fail within 5 s as well.
    QVERIFY(!q.exec(QStringLiteral("SELECT 1")));
    QVERIFY(timer.elapsed() < 5000);
}

void TdsServerTest::hungLoginFailsWithinLoginTimeout()
{
    // The server receives the login but does not answer it until setLoginHangs(false).
    m_server->setLoginHangs(true);
    QElapsedTimer timer;
    timer.start();
    QSqlDatabase db = connect();
    const qint64 elapsed = timer.elapsed();
    QVERIFY(!db.isOpen());
    QVERIFY(db.lastError().isValid());
    QVERIFY2(m_server->loginCount() >= 1, "the client got as far as sending its login");
    // The 4000 ms floor sits below the 5 s login timeout set in connect(), leaving slack for the
    // timer. A refused connection would fail far sooner than that.
    QVERIFY2(elapsed >= 4000, "failure must come from the login timeout, not from a refusal");
    QVERIFY2(elapsed < 15000, qPrintable(QStringLiteral("took %1 ms").arg(elapsed)));

    // the server itself is fine once logins are answered again
    m_server->setLoginHangs(false);
    QSqlDatabase again = connect();
    QVERIFY2(again.isOpen(), qPrintable(again.lastError().text()));
}

// FreeTDS cancels with an ATTENTION packet, both when a statement outlives the
// query timeout (Timeout=N in the connection string) and when a result is
// abandoned half read; the session must go on afterwards.
void TdsServerTest::cancellation()
{
    // With -1 the answer is held back, so only the client's query timeout ends the statement. The
    // 300 delays "SELECT slow" past 250 ms, still well inside the 2 s timeout.
    m_server->scriptDelay(QStringLiteral("WAITFOR DELAY '01:00:00'"), {}, -1);
    m_server->scriptDelay(QStringLiteral("SELECT slow"), {singleInt("slow", 9)}, 300);
    ResultSet many{{{"n", Type::Int}, {"pad", Type::NVarChar, 100}}, {}};
    for (int i = 0; i < 5000; ++i)
        many.rows.append({i, QString(50, u'p')});
    m_server->script(QStringLiteral("SELECT many"), {many});
    m_server->script(QStringLiteral("SELECT 1"), {singleInt("one", 1)});

    // Timeout=2 sets a 2-second query timeout; the WAITFOR check below accepts anything from 1.5 s
    // to 10 s.
    QSqlDatabase db = connect(QStringLiteral("{s3nh4}"), QStringLiteral("Timeout=2;"));
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QSqlQuery q(db);
    q.setForwardOnly(true);

    QElapsedTimer timer;
    timer.start();
    QVERIFY2(q.exec(QStringLiteral("SELECT slow")), qPrintable(q.lastError().text()));
    QVERIFY(timer.elapsed() >= 250);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 9);
    QVERIFY(!q.next()); // read to the end: nothing left to cancel
    // A result read to the end leaves FreeTDS nothing to cancel, so no ATTENTION arrives.
    QCOMPARE(m_server->attentionCount(), 0);

    timer.restart();
    QVERIFY(!q.exec(QStringLiteral("WAITFOR DELAY '01:00:00'")));
    QVERIFY2(timer.elapsed() >= 1500, "the server held the answer until the client gave up");
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QStringLiteral("took %1 ms").arg(timer.elapsed())));
    QVERIFY2(q.lastError().text().contains(QStringLiteral("Timeout expired")), qPrintable(q.lastError().text()));
    // Exactly one ATTENTION arrives for the timed-out statement, and the next statement on the
    // session still gets its answer.
    QCOMPARE(m_server->attentionCount(), 1);
    QVERIFY2(q.exec(QStringLiteral("SELECT 1")), qPrintable(q.lastError().text()));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QVERIFY(!q.next());

    QVERIFY2(q.exec(QStringLiteral("SELECT many")), qPrintable(q.lastError().text()));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    // finish() abandons 4999 unread rows, which must produce the second ATTENTION. The count is
    // checked right after, with no wait.
    q.finish();
    QCOMPARE(m_server->attentionCount(), 2);
    QVERIFY2(q.exec(QStringLiteral("SELECT 1")), qPrintable(q.lastError().text()));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
}

// Several sessions at once, and sockets that misbehave at every step, must
// neither disturb the other sessions nor bring the server down.
void TdsServerTest::concurrentAndRudeClients()
{
    // Session a holds its 4000-row result open, with only 10 rows read, while the rude sockets and
    // a second session come and go.
    ResultSet many{{{"n", Type::Int}}, {}};
    for (int i = 0; i < 4000; ++i)
        many.rows.append(QVector<QVariant>{i});
    m_server->script(QStringLiteral("SELECT many"), {many});
    m_server->script(QStringLiteral("SELECT 1"), {singleInt("one", 1)});

    QSqlDatabase a = connect();
    QVERIFY2(a.isOpen(), qPrintable(a.lastError().text()));
    QSqlQuery qa(a);
    qa.setForwardOnly(true);
    QVERIFY(qa.exec(QStringLiteral("SELECT many")));
    for (int i = 0; i < 10; ++i)
        QVERIFY(qa.next());

    // A QVERIFY inside the lambda returns only from the lambda, so the test checks
    // currentTestFailed() after the calls.
    auto rude = [this](const QByteArray& bytes) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(socket.waitForConnected(2000));
        if (!bytes.isEmpty()) {
            socket.write(bytes);
            QVERIFY(socket.waitForBytesWritten(2000));
        }
        // The short pause lets the server read what was sent before abort() tears the socket down.
        QTest::qWait(20);
        socket.abort();
    };
    rude({});                                                  // connect and vanish
    rude(QByteArray::fromHex("1201002f0000"));                 // half a header
    rude(QByteArray::fromHex("1201000400000000"));             // length below the header size
    rude(QByteArray::fromHex("12010100000001000000"));         // announces 256 bytes, sends 2
    rude(QByteArray::fromHex("0101000c0000000041004200"));     // a batch before any login
    rude(QByteArray::fromHex("1201000e00000100ff00000000ff"    // pre-login, then gone mid-login
                             "100100900000010088000000"));
    if (QTest::currentTestFailed())
        return;

    // a logged-in session whose RPC ends inside a parameter value
    {
        QTcpSocket socket;
        // 0xAD is the LOGINACK token, so the raw login succeeded.
        QVERIFY(rawLogin(socket, m_server->port(), "x", 4096).contains(char(0xAD)));
        QByteArray rpc = allHeaders() + QByteArray::fromHex("ffff0a000000"); // sp_executesql, no options
        rpc += QByteArray::fromHex("0000e7401f0904d0003406003100"); // nvarchar(8000) with 6 bytes announced, 2 sent
        // Packet type 0x03 is an RPC request. The truncated parameter must still be answered with
        // DONEPROC and recorded as "sp_executesql ...".
        socket.write(packet(0x03, rpc));
        const QByteArray reply = payloadOf(readMessage(socket));
        QVERIFY2(reply.contains(char(0xFE)), "DONEPROC");
        QCOMPARE(m_server->statements().last(), QStringLiteral("sp_executesql ..."));
        // A second truncated RPC on the same socket shows that the session survived the first.
        rpc = allHeaders() + QByteArray::fromHex("ffff0a000000" "000030"); // tinyint without its byte
        socket.write(packet(0x03, rpc));
        QVERIFY(payloadOf(readMessage(socket)).contains(char(0xFE)));
    }

    QSqlDatabase b = connect();
    QVERIFY2(b.isOpen(), qPrintable(b.lastError().text()));
    QSqlQuery qb(b);
    qb.setForwardOnly(true);
    QVERIFY(qb.exec(QStringLiteral("SELECT 1")));
    QVERIFY(qb.next());
    QCOMPARE(qb.value(0).toInt(), 1);

    // Session a resumes at row 10 and must read the remaining rows in order, up to 4000, untouched
    // by everything since.
    int n = 10;
    while (qa.next()) {
        QCOMPARE(qa.value(0).toInt(), n);
        ++n;
    }
    QCOMPARE(n, many.rows.size());
    // At least 9 connections were made: a, the six rude sockets, the raw RPC socket and b.
    QVERIFY(m_server->connectionCount() >= 9);
}

void TdsServerTest::repliesSplitAtNegotiatedPacketSize()
{
    ResultSet rows{{{"n", Type::Int}, {"t", Type::VarChar, 100}}, {}};
    for (int i = 0; i < 300; ++i)
        rows.rows.append({i, QString(40, u'r')});
    m_server->script(QStringLiteral("SELECT rows"), {rows});

    QTcpSocket socket;
    // The raw client builds its own LOGIN7, so a password with non-ASCII letters, ';' and braces
    // needs no connection-string quoting and must be decoded exactly.
    const QByteArray loginReply = rawLogin(socket, m_server->port(), QStringLiteral("pässwörd;{}"), 512);
    QVERIFY2(loginReply.contains(char(0xAD)), "LOGINACK");
    // The ENVCHANGE carries the new packet size as text, so its UTF-16 form "512" appears in the
    // reply.
    QVERIFY2(loginReply.contains(utf16le("512")), "packet size confirmed by ENVCHANGE");
    QCOMPARE(m_server->lastLogin().password, QStringLiteral("pässwörd;{}"));
    QCOMPARE(m_server->lastLogin().packetSize, 512u);

    // Packet type 0x01 is a SQL batch. 300 rows of an Int and a 40-character VarChar need far more
    // than the 504 payload bytes a 512-byte packet holds, hence more than 10 packets.
    socket.write(packet(0x01, allHeaders() + utf16le("SELECT rows")));
    const QList<QByteArray> packets = readMessage(socket);
    QVERIFY(packets.size() > 10);
    for (int i = 0; i < packets.size(); ++i) {
        const QByteArray& p = packets.at(i);
        const bool last = i + 1 == packets.size();
        // Every packet is type 0x04, a tabular reply. Only the last carries end-of-message, and
        // every other packet is filled to exactly 512 bytes.
        QCOMPARE(quint8(p.at(0)), quint8(0x04));
        QCOMPARE(quint8(p.at(1)), quint8(last ? 0x01 : 0x00));
        if (!last)
            QCOMPARE(p.size(), 512);
        QVERIFY(p.size() <= 512);
        // Byte 6 is the packet id. It must rise by one per packet from the first, wrapping modulo
        // 256 through the quint8 casts.
        QCOMPARE(quint8(p.at(6)), quint8(quint8(packets.first().at(6)) + i));
    }
    const QByteArray reply = payloadOf(packets);
    QCOMPARE(quint8(reply.at(0)), quint8(0x81)); // COLMETADATA
    // The reply ends in a 13-byte DONE token: the token byte, a 2-byte status, a 2-byte current
    // command and an 8-byte row count starting at offset 5, as used from TDS 7.2 on. For 300 rows,
    // offset 5 holds 300 & 0xFF = 44 and offset 6 holds 300 >> 8 = 1.
    const QByteArray done = reply.right(13);
    QCOMPARE(quint8(done.at(0)), quint8(0xFD));
    QCOMPARE(quint8(done.at(5)), quint8(rows.rows.size() & 0xFF)); // row count, low byte
    QCOMPARE(quint8(done.at(6)), quint8(rows.rows.size() >> 8));
}

// Bound parameters make FreeTDS send an RPC instead of a batch; it is
// recorded with its arguments and can be scripted by that text.
void TdsServerTest::preparedStatementsArriveAsRpc()
{
    QSqlDatabase db = connect();
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    // Drops what the driver sent while connecting, so the wait below counts only the prepared
    // call.
    m_server->clearStatements();

    // Prepares the same query with the same two bound values each time, so both runs send
    // identical RPC text.
    auto run = [&](QSqlQuery& q) {
        q.setForwardOnly(true);
        QVERIFY(q.prepare(QStringLiteral("SELECT name FROM sys.databases WHERE database_id = ? AND name <> ?")));
        q.addBindValue(5);
        q.addBindValue(QStringLiteral("mestre"));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    };
    {
        QSqlQuery q(db);
        run(q);
        // The first run is unscripted and gets the default empty answer, so there is no row.
        QVERIFY(!q.next());
    }
    QVERIFY(m_server->waitForStatements(1, 1000));
    const QString rpc = m_server->statements().last();
    // The RPC is recorded as text: a procedure name starting with sp_, the query with each ?
    // replaced by @P1, @P2, and the argument values at the end. The string value may appear with
    // or without the N prefix.
    QVERIFY2(rpc.startsWith(QStringLiteral("sp_")), qPrintable(rpc));
    QVERIFY2(rpc.contains(QStringLiteral("N'SELECT name FROM sys.databases WHERE database_id = @P1 AND name <> @P2'")),
             qPrintable(rpc));
    QVERIFY2(rpc.endsWith(QStringLiteral(", 5, 'mestre'")) || rpc.endsWith(QStringLiteral(", 5, N'mestre'")),
             qPrintable(rpc));

    // Scripting the exact recorded text makes the second, identical run receive a row.
    m_server->script(rpc, {{{{"name", Type::NVarChar, 128}}, {{"vestra"}}}});
    QSqlQuery q(db);
    run(q);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("vestra"));
}

// A responder answers what no script does: the rows a parameterised call touched (the answer
// to the next statement on the connection is that statement's own), result sets with binary
// values longer than a page, and errors; statements it leaves alone get the default answer.
void TdsServerTest::responderAnswersUnscriptedStatements()
{
    // Byte i is i * 7 cut to 8 bits; byte 37, for example, is 259 & 0xFF = 3. At 20000 bytes the
    // value spans many packets.
    QByteArray blob(20000, '\0');
    for (int i = 0; i < blob.size(); ++i)
        blob[i] = char(i * 7);
    QStringList seen;
    // The responder receives the statement text. Returning std::nullopt leaves the statement to
    // the default empty answer, while a Reply can set rows affected, result sets or an error.
    m_server->setResponder([&](const QString& st) -> std::optional<tds::Reply> {
        seen << st;
        tds::Reply r;
        // The prepared update arrives as RPC text that starts with sp_ and contains the query, so
        // it is matched by content rather than by equality.
        if (st.startsWith(QStringLiteral("sp_")) && st.contains(QStringLiteral("update T set")))
            r.rowsAffected = 1;
        else if (st == QStringLiteral("select B from T"))
            r.results = {{{{"B", Type::Image}}, {{blob}, {QVariant()}}}};
        else if (st == QStringLiteral("delete from T"))
            r.errorNumber = 208, r.errorMessage = QStringLiteral("Invalid object name 'T'.");
        else
            return std::nullopt;
        return r;
    });
    QSqlDatabase db = connect();
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    {
        QSqlQuery q(db);
        QVERIFY(q.prepare(QStringLiteral("update T set A = ? where K = ?")));
        q.addBindValue(3);
        q.addBindValue(QStringLiteral("x"));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        // The responder's rowsAffected must reach the client for the RPC.
        QCOMPARE(q.numRowsAffected(), 1);
    }
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        QVERIFY2(q.exec(QStringLiteral("select B from T")), qPrintable(q.lastError().text()));
        QVERIFY(q.next());
        // The 20000-byte Image value must arrive byte for byte, and the following NULL row must
        // read as null, not as empty.
        QCOMPARE(q.value(0).toByteArray(), blob);
        QVERIFY(q.next());
        QVERIFY(q.value(0).isNull());
        QVERIFY(!q.next());
    }
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        QVERIFY(!q.exec(QStringLiteral("delete from T")));
        QVERIFY2(q.lastError().text().contains(QStringLiteral("Invalid object name 'T'.")), qPrintable(q.lastError().text()));
        // The failed statement leaves the connection usable.
        QVERIFY2(q.exec(QStringLiteral("select 1")), qPrintable(q.lastError().text()));
        QVERIFY(!q.next()); // not the responder's: the default empty answer
    }
    // The responder was consulted for "select 1" even though it declined it, and that statement
    // got the default answer.
    QVERIFY(seen.contains(QStringLiteral("select 1")));
}

// Runs the tests without a GUI application. The moc include below is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TdsServerTest)

#include "tst_tdsserver.moc"
