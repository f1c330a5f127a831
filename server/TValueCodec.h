#pragma once

#include "DataPacket.h"
#include "Schema.h"

#include <QDateTime>
#include <QVariant>

// Values between the databases and the wire. Dates are stored to the second as
// "yyyy-MM-dd HH:mm:ss" (text in SQLite, TIMESTAMP in PostgreSQL) and travel as local QDateTime;
// the optimistic check compares the same text, so a value read back always matches.
class TValueCodec {
public:
    // A value read from the database, in the kind its column has on the wire.
    static QVariant ToClient(const QVariant &value, TFieldType type);
    // A client value ready to bind for a column of `type`. EDatabaseError naming `fieldName` when
    // it does not convert or is out of range.
    static QVariant ToDatabase(const QVariant &value, TFieldType type, const QString &fieldName);
    // A parameter value of a client statement: by its declared type, else by its own kind.
    static QVariant ParamToDatabase(const QVariant &value, TFieldType type, const QString &paramName);
    // A text bound for PostgreSQL cannot hold U+0000 (its texts cannot, and the driver would cut
    // the value there, leaving a statement that fails for a reason no user could follow):
    // EDatabaseError naming `fieldName`. Every other value passes.
    static void RefuseNulText(const QVariant &value, TSqlDialect dialect, const QString &fieldName);
    // A text longer than its column's declared size (in characters, as PostgreSQL counts them) is
    // refused on every database, SQLite included, which would store it: EDatabaseError naming
    // the field and both lengths.
    static void RefuseTooLong(const QVariant &value, const TColumnSpec &column);

    static QString DateTimeText(const QDateTime &value);
    // The text Qt gives a double (QVariant::toString, QByteArray::number with
    // QLocale::FloatingPointShortest): the shortest digits that read back as the same number, in
    // the shorter of the plain and the exponent form, "0" for both zeros. Written into `out`,
    // which holds kDoubleTextSize characters; returns its length.
    static constexpr int kDoubleTextSize = 32;
    static int DoubleText(double value, char *out);
    // Room for the UTF-8 form of every text among `values`, each with a NUL after it: three bytes
    // for each UTF-16 unit.
    static qsizetype Utf8Room(const QVariantList &values);
    // `text` in UTF-8 at `out`, as QString::toUtf8 makes it; its length in bytes, or -1, having
    // written part of it, for a text holding half a surrogate pair alone (which toUtf8 writes as
    // "?").
    static qsizetype Utf8Text(QStringView text, char *out);
    // "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss[.zzz]" or with a 'T'; an invalid QDateTime otherwise.
    static QDateTime ParseDateTime(const QString &text);
    // The same forms in Latin-1 (as a database's bytes hold them), as the date and the time of
    // day the local date-time is made of; false for any other text.
    static bool ParseDateTimeParts(QLatin1StringView text, QDate &date, QTime &time);
    // The kind of a column typed by its values only (SQLite expressions).
    static TFieldType TypeOfValue(const QVariant &value);
};
