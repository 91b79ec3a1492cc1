#pragma once

#include "Bloqueadores.h"

#include <QString>

// The record of every kill: one JSON line per statement sent, appended to a file and
// flushed before the next statement goes out, so that a DBA can say afterwards who ended
// which session and why.
class RegistroEliminacoes
{
public:
    // $GERLOCK_LOG_ELIMINACOES when set, else "eliminacoes.jsonl" in the user's data folder.
    static QString caminhoPadrao();

    explicit RegistroEliminacoes(QString caminho = caminhoPadrao());

    QString caminho() const { return m_caminho; }

    // Appends the line of one statement. False when the line could not be written; erro()
    // then says why.
    bool registra(const QString &banco, const QString &base, const Bloqueadores::Bloqueador &bloqueador,
                  const QString &resultado, const QString &mensagem);
    QString erro() const { return m_erro; }

private:
    QString m_caminho;
    QString m_erro;
};
