#pragma once
// Reads back a PDF we wrote with poppler's tools (pdftotext, pdfimages), which we did not
// write ourselves.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace pdf {

inline QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of every page, in page order (pdftotext -layout).
inline QStringList pages(const QString &path)
{
    QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                                     QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    QStringList out = text.split(QLatin1Char('\f'));
    if (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast();
    return out;
}

// The page numbers (1-based) that hold an image (pdfimages -list).
inline QList<int> pagesWithImages(const QString &path)
{
    QList<int> out;
    const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 2; i < lines.size(); ++i) { // two heading lines
        const int page = lines[i].simplified().section(QLatin1Char(' '), 0, 0).toInt();
        if (page > 0)
            out << page;
    }
    return out;
}

// Number of pages (pdfinfo).
inline int pageCount(const QString &path)
{
    const QStringList lines = run(QStringLiteral("pdfinfo"), {path}).split(QLatin1Char('\n'));
    for (const QString &l : lines)
        if (l.startsWith(QLatin1String("Pages:")))
            return l.mid(6).trimmed().toInt();
    return -1;
}

} // namespace pdf
