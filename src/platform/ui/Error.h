#pragma once

#include <QString>
#include <exception>
#include <string>

// The one exception type of the program: its text is the message the user sees.
class KvoError : public std::exception
{
public:
    explicit KvoError(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// A silent abort: stops the operation under way (a post refused by its before-post handler)
// without any message; guard() ends the entry point quietly.
class KvoAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "abort"; }
};

[[noreturn]] inline void abortSilently() { throw KvoAbort(); }
