#pragma once

#include "Error.h"

#include <QHash>
#include <QString>

// A line of the record that could not be written: the message names the file and gives the
// system's reason ("No space left on device").
class RegistroNaoGravado : public KvoError
{
public:
    using KvoError::KvoError;
};

// The record of every kill: JSON lines appended to a file, so that a DBA can say afterwards
// who ended which session and why. Each kill gets two lines that share an `id`: one written
// and flushed to the disk before the statement is sent (`resultado` "enviado"), one with the
// outcome after it. A program that dies in between leaves the first line, so no statement
// goes out unrecorded.
//
// A line is written whole or not at all: when the disk is full, the file is cut back to its
// size before the line and the call fails with the system's reason. A fragment left at the end
// of the file by an earlier crash is first moved into a line of its own, so that every line
// of the file is a JSON object.
class RegistroEliminacoes
{
public:
    // What the record says about one candidate for a kill.
    struct Entrada
    {
        QString banco;       // the kind of database ("Oracle", "SQL Server", "PostgreSQL")
        QString base;        // the database as the user gave it
        QString loginBanco;  // the database login that sends the statement
        QString comando;     // the statement; empty for a candidate that gets none
        QString sessao;      // the session as listed
        QString login;       // the session's login, host and program as listed
        QString maquina;
        QString programa;
    };

    enum class Resultado {
        Feito,     // the server ended the session
        Recusado,  // the server refused or failed; the message says why
        Ignorado   // no statement was sent; the message says why
    };

    // $GERLOCK_LOG_ELIMINACOES when set, else "eliminacoes.jsonl" in the user's data folder.
    static QString caminhoPadrao();

    explicit RegistroEliminacoes(QString caminho = caminhoPadrao());

    QString caminho() const { return m_caminho; }

    // Before the statement is sent: writes and flushes the line "enviado" and returns the id
    // that depois() takes. Throws RegistroNaoGravado when the line is not on the disk; the
    // statement must then not go out unless the user chose to go on without a record.
    QString antes(const Entrada &entrada);

    // After the statement: the line of `id` with its outcome and, when refused, the
    // database's message. False when the line could not be written (erro() says why) or when
    // `id` did not come from antes() of this record.
    bool depois(const QString &id, Resultado resultado, const QString &mensagem = QString());

    // A candidate that gets no statement (it no longer blocks, it is another session now):
    // one line "ignorado" with the reason. False when the line could not be written.
    bool registraIgnorado(const Entrada &entrada, const QString &motivo);
    // A candidate the protect list keeps: one line "protegida" with the reason.
    bool registraProtegida(const Entrada &entrada, const QString &motivo);

    // Why the last line could not be written, in the system's words; empty after a success.
    QString erro() const { return m_erro; }

private:
    bool grava(const QString &id, const Entrada &entrada, const QString &resultado, const QString &mensagem);

    QString m_caminho;
    QString m_erro;
    QHash<QString, Entrada> m_enviadas;
};
