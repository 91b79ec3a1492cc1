/*
 * Answers statements against GER_GRID_USUARIO from rows held in memory. responde unwraps a
 * parameterised call (sp_executesql, sp_prepexec) into its inner SQL and a map of @ parameters;
 * executa tokenises that SQL and walks it with a Leitor to run one select, delete, update or
 * insert. Each row is a vector of QVariant in the column order given by colunas(). Every statement
 * runs under m_mutex, so concurrent callers see the table one statement at a time. A statement it
 * cannot read yields std::nullopt, which leaves the reply to whoever asked.
 */
#include "ConfiguracoesGrade.h"

#include <QHash>
#include <QMutexLocker>

using tds::Column;
using tds::Reply;
using tds::ResultSet;
using tds::Type;

namespace {

// The table's fixed column list, built once. Its order is the order of each row's values and of
// the columns of a select *.
const QVector<Column> &colunas()
{
    static const QVector<Column> c{{QStringLiteral("USUARIO"), Type::Int},
                                   {QStringLiteral("NOME_UNIT"), Type::NVarChar, 100},
                                   {QStringLiteral("NOME_GRID"), Type::NVarChar, 100},
                                   {QStringLiteral("CONTADOR"), Type::Int},
                                   {QStringLiteral("DES_CONFIGURACAO"), Type::NVarChar, 60},
                                   {QStringLiteral("CONFIGURACAO"), Type::Image},
                                   {QStringLiteral("OBSERVACAO"), Type::NVarChar, 4000}};
    return c;
}

// Index of a column by name, ignoring case: "usuario" gives 0 and "CONFIGURACAO" gives 5. Any name
// outside the seven columns gives -1, which every caller treats as a parse failure.
int coluna(const QString &nome)
{
    for (int i = 0; i < colunas().size(); ++i)
        if (colunas().at(i).name.compare(nome, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A token of the statement: a name (parameters "@P1" included), a value, or a sign.
struct Token
{
    // Fim is the default, and it is the kind of the sentinel Leitor returns past the last token.
    enum Tipo { Nome, Valor, Sinal, Fim } tipo = Fim;
    QString texto;
    QVariant valor;
};

// Splits the SQL with no grammar. Spaces are skipped. A quoted string becomes a text value, with
// '' read as one quote. 0x... becomes a byte-array value. Digits, with an optional leading minus
// and dots, become a number. A word becomes a name, except NULL. Any other character becomes a
// one-character sign. A string left unterminated ends at the end of the input.
QVector<Token> tokens(const QString &sql)
{
    QVector<Token> out;
    int i = 0;
    const int n = int(sql.size());
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            ++i;
        } else if ((c == u'N' || c == u'n') && i + 1 < n && sql.at(i + 1) == u'\'') {
            ++i; // N'...': the quote follows
        } else if (c == u'\'') {
            QString texto;
            ++i;
            while (i < n) {
                if (sql.at(i) == u'\'') {
                    // Two quotes in a row stand for one literal quote, so 'it''s' gives it's.
                    if (i + 1 < n && sql.at(i + 1) == u'\'') {
                        texto += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                texto += sql.at(i++);
            }
            out.append({Token::Valor, texto, texto});
        } else if (c == u'0' && i + 1 < n && (sql.at(i + 1) == u'x' || sql.at(i + 1) == u'X')) {
            int j = i + 2;
            while (j < n && isxdigit(sql.at(j).toLatin1()))
                ++j;
            // Keeps the 0x text and decodes the hex digits into bytes: 0x0A1B gives a value of the
            // two bytes 0A and 1B.
            out.append({Token::Valor, sql.mid(i, j - i), QByteArray::fromHex(sql.mid(i + 2, j - i - 2).toLatin1())});
            i = j;
        } else if (c.isDigit() || (c == u'-' && i + 1 < n && sql.at(i + 1).isDigit())) {
            int j = i + 1;
            while (j < n && (sql.at(j).isDigit() || sql.at(j) == u'.'))
                ++j;
            const QString t = sql.mid(i, j - i);
            // A dot makes a double (2.5); otherwise a qlonglong (-12).
            out.append({Token::Valor, t, t.contains(u'.') ? QVariant(t.toDouble()) : QVariant(t.toLongLong())});
            i = j;
        } else if (c.isLetter() || c == u'_' || c == u'@' || c == u'#') {
            int j = i + 1;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == u'_' || sql.at(j) == u'@'))
                ++j;
            const QString t = sql.mid(i, j - i);
            // NULL becomes a value token holding an invalid QVariant, so igual never matches it.
            if (t.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
                out.append({Token::Valor, t, QVariant()});
            else
                out.append({Token::Nome, t, {}});
            i = j;
        } else {
            out.append({Token::Sinal, QString(c), {}});
            ++i;
        }
    }
    return out;
}

// Equality for where terms. A null on either side never matches, so COLUMN = NULL selects nothing.
// Two values that both convert to integers compare as numbers, so the text '5' equals 5. Anything
// else compares by string form.
bool igual(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return false;
    bool na = false, nb = false;
    const qlonglong x = a.toLongLong(&na), y = b.toLongLong(&nb);
    if (na && nb)
        return x == y;
    return a.toString() == b.toString();
}

// Reads the statement's tokens in order.
struct Leitor
{
    // t holds the tokens, parametros refers to the caller's map and must outlive the reader, and p
    // is the cursor into t.
    QVector<Token> t;
    const QHash<QString, QVariant> &parametros;
    int p = 0;
    const Token &atual() const
    {
        // The sentinel lets reads past the end return a Fim token, which matches no keyword or
        // sign, instead of indexing out of range.
        static const Token fim;
        return p < t.size() ? t.at(p) : fim;
    }
    bool e(const char *palavra) const
    {
        return atual().tipo == Token::Nome && atual().texto.compare(QLatin1String(palavra), Qt::CaseInsensitive) == 0;
    }
    bool sinal(const char *s) const { return atual().tipo == Token::Sinal && atual().texto == QLatin1String(s); }
    // Consumes the current token only if it is that keyword or sign. Accepting either kind lets
    // one call serve both "where" and "(".
    bool pula(const char *palavra)
    {
        if (!e(palavra) && !sinal(palavra))
            return false;
        ++p;
        return true;
    }
    // A value, a parameter or a column (column: index in `coluna`, value invalid).
    bool operando(QVariant &valor, int &col)
    {
        col = -1;
        const Token &k = atual();
        if (k.tipo == Token::Valor) {
            valor = k.valor;
        } else if (k.tipo == Token::Nome && k.texto.startsWith(u'@')) {
            // Parameters are keyed in upper case. An unknown parameter gives an invalid QVariant,
            // which then matches nothing.
            valor = parametros.value(k.texto.toUpper());
        } else if (k.tipo == Token::Nome) {
            // A bare name that is not a column fails the operand and leaves p where it was.
            col = coluna(k.texto);
            if (col < 0)
                return false;
        } else {
            return false;
        }
        ++p;
        return true;
    }
};

} // namespace

// A statement that does not name the table is left alone. Otherwise the statement goes to executa,
// either as it stands or, when its first token is a name starting with sp_, unwrapped into its
// inner SQL and parameters.
std::optional<Reply> ConfiguracoesGrade::responde(const QString &statement)
{
    if (!statement.contains(QLatin1String("GER_GRID_USUARIO"), Qt::CaseInsensitive))
        return std::nullopt;
    // A call with parameters: sp_executesql N'sql', N'declarations', @P1=..., or
    // sp_prepexec @handle OUTPUT, N'declarations', N'sql', @P1=...
    const QVector<Token> t = tokens(statement);
    if (!t.isEmpty() && t.first().tipo == Token::Nome && t.first().texto.startsWith(QLatin1String("sp_"))) {
        // Values after the statement without a name are @P1, @P2, ... in order.
        QString sql;
        QHash<QString, QVariant> parametros;
        int posicao = 0;
        // Example: in sp_prepexec @h OUTPUT, N'@P1 int', N'delete from GER_GRID_USUARIO where
        // USUARIO = @P1', @P1=0, the tokens @h and OUTPUT are passed over. The declarations are
        // skipped because no SQL has been found yet. The third string becomes sql, and @P1 maps to
        // 0.
        for (int i = 1; i < t.size(); ++i) {
            // The check i + 2 < t.size() keeps the value token in range. i += 2 then steps over
            // the "=" and the value.
            if (t.at(i).tipo == Token::Nome && t.at(i).texto.startsWith(u'@') && i + 2 < t.size()
                && t.at(i + 1).texto == QLatin1String("=")) {
                parametros.insert(t.at(i).texto.toUpper(), t.at(i + 2).valor);
                i += 2;
            } else if (t.at(i).tipo == Token::Valor && sql.isEmpty()
                       && t.at(i).valor.toString().contains(QLatin1String("GER_GRID_USUARIO"), Qt::CaseInsensitive)) {
                sql = t.at(i).valor.toString();
            } else if (t.at(i).tipo == Token::Valor && !sql.isEmpty()) {
                parametros.insert(QStringLiteral("@P%1").arg(++posicao), t.at(i).valor);
            }
        }
        // An sp_ call with no string value naming the table is not answered.
        if (sql.isEmpty())
            return std::nullopt;
        return executa(sql, parametros);
    }
    // A plain batch carries no parameters.
    return executa(statement, {});
}

// Dispatches on the first keyword and runs the statement against m_linhas. The lock is held for
// the whole statement. Every branch parses all of its clauses before changing any row, so a
// statement rejected part way leaves the table as it was.
std::optional<Reply> ConfiguracoesGrade::executa(const QString &sql, const QHash<QString, QVariant> &parametros)
{
    Leitor l{tokens(sql), parametros};
    QMutexLocker trava(&m_mutex);
    Reply r;

    // where COLUMN = value [and ...]: the rows it takes
    auto condicao = [&](QVector<int> &linhas) {
        linhas.clear();
        for (int i = 0; i < m_linhas.size(); ++i)
            linhas << i;
        if (!l.pula("where"))
            return true;
        do {
            QVariant a, b;
            int ca, cb;
            if (!l.operando(a, ca) || !l.pula("=") || !l.operando(b, cb))
                return false;
            QVector<int> ficam;
            for (int i : linhas) {
                // A column operand reads the row's own value; a constant is the same for every
                // row.
                const QVariant x = ca >= 0 ? m_linhas.at(i).valores.at(ca) : a;
                const QVariant y = cb >= 0 ? m_linhas.at(i).valores.at(cb) : b;
                if (igual(x, y))
                    ficam << i;
            }
            linhas = ficam;
        } while (l.pula("and"));
        return true;
    };

    if (l.pula("select")) {
        QVector<int> cols;
        if (l.pula("*")) {
            for (int i = 0; i < colunas().size(); ++i)
                cols << i;
        } else {
            do {
                // Each listed name must be a column. A column listed twice appears twice in the
                // result.
                const int c = coluna(l.atual().texto);
                if (c < 0)
                    return std::nullopt;
                cols << c;
                ++l.p;
            } while (l.pula(","));
        }
        if (!l.pula("from") || !l.pula("GER_GRID_USUARIO"))
            return std::nullopt;
        QVector<int> linhas;
        if (!condicao(linhas))
            return std::nullopt;
        ResultSet rs;
        for (int c : cols)
            rs.columns << colunas().at(c);
        for (int i : linhas) {
            QVector<QVariant> v;
            for (int c : cols)
                v << m_linhas.at(i).valores.at(c);
            rs.rows << v;
        }
        r.results << rs;
        return r;
    }
    if (l.pula("delete")) {
        // FROM is optional here, so "delete GER_GRID_USUARIO where ..." is also accepted.
        l.pula("from");
        if (!l.pula("GER_GRID_USUARIO"))
            return std::nullopt;
        QVector<int> linhas;
        if (!condicao(linhas))
            return std::nullopt;
        // Removes from the highest index down. linhas ascends, so removing a lower row first would
        // shift the indexes of the rows after it.
        for (int k = int(linhas.size()) - 1; k >= 0; --k)
            m_linhas.removeAt(linhas.at(k));
        // Zero when nothing matched.
        r.rowsAffected = linhas.size();
        return r;
    }
    if (l.pula("update")) {
        if (!l.pula("GER_GRID_USUARIO") || !l.pula("set"))
            return std::nullopt;
        // Pairs of column index and new value, applied only after the where clause has parsed.
        QVector<QPair<int, QVariant>> novos;
        do {
            const int c = coluna(l.atual().texto);
            ++l.p;
            QVariant v;
            int cv;
            // The right side must be a value or a parameter. A column there (cv >= 0) is refused,
            // as is an unknown column on the left.
            if (c < 0 || !l.pula("=") || !l.operando(v, cv) || cv >= 0)
                return std::nullopt;
            // Text sent for the Image column is stored as its UTF-8 bytes, so it reads back as
            // bytes, like a 0x literal.
            if (colunas().at(c).type == Type::Image && v.typeId() == QMetaType::QString)
                v = v.toString().toUtf8();
            novos.append({c, v});
        } while (l.pula(","));
        QVector<int> linhas;
        if (!condicao(linhas))
            return std::nullopt;
        // Each matching row gets every new value. A column named twice in set ends up with the
        // later value.
        for (int i : linhas)
            for (const auto &[c, v] : novos)
                m_linhas[i].valores[c] = v;
        r.rowsAffected = linhas.size();
        return r;
    }
    if (l.pula("insert")) {
        l.pula("into");
        if (!l.pula("GER_GRID_USUARIO") || !l.pula("("))
            return std::nullopt;
        QVector<int> cols;
        do {
            const int c = coluna(l.atual().texto);
            if (c < 0)
                return std::nullopt;
            cols << c;
            ++l.p;
        } while (l.pula(","));
        if (!l.pula(")") || !l.pula("values") || !l.pula("("))
            return std::nullopt;
        Linha nova;
        // Columns left out of the list stay as invalid QVariants, which read as NULL.
        nova.valores.resize(colunas().size());
        // Values pair with the listed columns by position. The comma between values is taken when
        // present.
        for (int c : cols) {
            QVariant v;
            int cv;
            if (!l.operando(v, cv) || cv >= 0)
                return std::nullopt;
            if (colunas().at(c).type == Type::Image && v.typeId() == QMetaType::QString)
                v = v.toString().toUtf8();
            nova.valores[c] = v;
            l.pula(",");
        }
        // No key is checked, so inserting the same USUARIO, NOME_GRID and CONTADOR again adds a
        // second row.
        m_linhas << nova;
        r.rowsAffected = 1;
        return r;
    }
    return std::nullopt;
}
