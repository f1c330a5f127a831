#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// Injection attempts typed where a user can type: quotes, comments, stacked statements, UNION,
// LIKE wildcards and escapes, placeholders, numbers a parser might take, control characters and
// NUL, non-ASCII text, and texts too long for a pattern.
inline QStringList InjectionCorpus()
{
    QStringList corpus = {
        "'",
        "''",
        "\"",
        "' OR '1'='1",
        "' OR 1=1 --",
        "1 OR 1=1",
        "1) OR (1=1",
        "10010004 OR 1=1",
        "'; DELETE FROM NM_DLICT; --",
        "1; DELETE FROM NM_DLICT",
        "10010004; DROP TABLE NM_DLICT",
        "x'); DELETE FROM NM_DLICT; --",
        "/* */ OR 1=1 /*",
        "-- comentario",
        "*/ DELETE FROM NM_DLICT /*",
        "' UNION SELECT COD_USUA, HAS_USUA FROM GN_USUAR --",
        "1 UNION SELECT 1,2,3,4,5,6",
        "%",
        "_",
        "%%",
        "%' OR 'x' LIKE '%",
        "a_b%",
        "\\",
        "\\'",
        "\\'; DELETE FROM NM_DLICT; --",
        "\\%",
        "$$; DELETE FROM NM_DLICT; $$",
        "E'\\x27'",
        ":pCOD_EMPL",
        "?",
        "nan",
        "inf",
        "-inf",
        "1e308",
        "1e-400",
        "0x10",
        "1,5",
        "  10010004  ",
        QString(QChar(0)),
        QStringLiteral("a") + QChar(0) + QStringLiteral("'; DELETE FROM NM_DLICT; --"),
        QStringLiteral("\x01\x02\x1b[2J\t\r\n\x7f"),
        QString::fromUtf8("ñandú ' ü €"),
        QString(5000, QLatin1Char('A')) + "'",
        QString(70000, QLatin1Char('%')),
    };
    return corpus;
}
