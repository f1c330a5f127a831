/*
 * Converts field and parameter values between the kinds a client receives and the kinds given to
 * the database, and refuses those that do not fit. Dates travel to the database as text:
 * ToDatabase writes them through DateTimeText, and ToClient reads them back through ParseDateTime,
 * which shares one parser with ParseDateTimeParts. Refusals are thrown as EDatabaseError naming
 * the field. The conversions do not call RefuseTooLong or RefuseNulText, so a caller that needs
 * those checks makes them itself. Nothing is kept between calls.
 */
#include "TValueCodec.h"

#include "Exceptions.h"

#include <QLocale>
#include <QStringEncoder>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Reads `count` decimal digits starting at `from`; the caller has checked that the text is long
// enough. `ok` is only ever set to false, so several calls can share one flag that is tested once
// at the end.
template <typename Text> int Digits(const Text &text, int from, int count, bool &ok)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = char16_t(text[i]);
        if (c < u'0' || c > u'9') {
            ok = false;
            return 0;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The date and time of a text in one of the stored forms, for QString and Latin-1 texts alike.
template <typename Text> bool ParseParts(const Text &text, QDate &date, QTime &time)
{
    // The length is tested first because the fixed positions 4 and 7 are read without any other
    // bound check.
    const int n = int(text.size());
    if (n < 10 || text[4] != '-' || text[7] != '-')
        return false;
    bool ok = true;
    date = QDate(Digits(text, 0, 4, ok), Digits(text, 5, 2, ok), Digits(text, 8, 2, ok));
    if (!ok || !date.isValid())
        return false;
    // A date alone means midnight.
    if (n == 10) {
        time = QTime(0, 0);
        return true;
    }
    // Lengths 11 to 18 are refused: after the date the time must be complete down to the seconds.
    if (n < 19 || (text[10] != ' ' && text[10] != 'T') || text[13] != ':' || text[16] != ':')
        return false;
    int msec = 0;
    if (n > 19) {
        // A point needs at least one digit after it, hence 21 characters or more.
        if (text[19] != '.' || n < 21)
            return false;
        // Only three digits count and later ones are cut, not rounded. A shorter fraction is
        // scaled up: ".5" reads 5, then becomes 50 and 500 ms, while ".1239" gives 123 ms.
        const int fraction = std::min(n - 20, 3);
        msec = Digits(text, 20, fraction, ok);
        for (int k = fraction; k < 3; ++k)
            msec *= 10;
    }
    time = QTime(Digits(text, 11, 2, ok), Digits(text, 14, 2, ok), Digits(text, 17, 2, ok), msec);
    return ok && time.isValid();
}

// A QString's characters as the parser reads them.
struct TWideText {
    QStringView text;
    qsizetype size() const { return text.size(); }
    char16_t operator[](qsizetype i) const { return text[i].unicode(); }
};

// A Latin-1 text's characters as the parser reads them.
struct TNarrowText {
    QLatin1StringView text;
    qsizetype size() const { return text.size(); }
    // Through uchar because char may be signed: byte 0xE9 must read as U+00E9, not U+FFE9.
    char16_t operator[](qsizetype i) const { return char16_t(uchar(text.data()[i])); }
};

[[noreturn]] void BadValue(const QString &fieldName, const QVariant &value)
{
    throw EDatabaseError(QStringLiteral("Valor no válido para el campo %1: '%2'").arg(fieldName, value.toString()));
}

} // namespace

// The stored form of a date and time, in the value's own clock time. Milliseconds and time zone
// are not written, so a fraction that ParseDateTime read does not survive a round trip.
QString TValueCodec::DateTimeText(const QDateTime &value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    // The quick path below writes exactly four digits of year; other years and invalid values are
    // left to Qt.
    if (!date.isValid() || !time.isValid() || date.year() < 1000 || date.year() > 9999)
        return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Written digit by digit: a post writes several dates, and the general format is slow to read.
    QString text(19, Qt::Uninitialized);
    // The 19 characters are 14 digits and 5 separators. The text starts uninitialized, so the
    // calls below must fill every place.
    QChar *out = text.data();
    // Fills its places from the right, then moves past them: 7 in two places writes '7', then '0'
    // before it, giving "07".
    auto digits = [&out](int number, int count) {
        for (int i = count - 1; i >= 0; --i, number /= 10)
            out[i] = QChar(u'0' + number % 10);
        out += count;
    };
    auto separator = [&out](char16_t c) { *out++ = QChar(c); };
    digits(date.year(), 4);
    separator(u'-');
    digits(date.month(), 2);
    separator(u'-');
    digits(date.day(), 2);
    separator(u' ');
    digits(time.hour(), 2);
    separator(u':');
    digits(time.minute(), 2);
    separator(u':');
    digits(time.second(), 2);
    return text;
}

// Writes the shortest text that reads back as the same double and returns its length, without a
// closing zero. `out` must have room for kDoubleTextSize characters.
int TValueCodec::DoubleText(double value, char *out)
{
    // Negative zero equals 0 too, so it is written "0" and not "-0".
    if (value == 0) {
        *out = '0';
        return 1;
    }
    // Below 10^15 every digit the shortest form needs is one the plain form of the standard
    // library writes too, and both choose the shorter form alike; above it the plain form would
    // write an integer's exact digits where Qt writes zeros (and NaN and the infinities are Qt's).
    if (std::fabs(value) < 1e15)
        return int(std::to_chars(out, out + kDoubleTextSize, value).ptr - out);
    const QByteArray text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    // Bounded by the buffer's size, so the copy cannot run past `out`.
    const int size = int(std::min<qsizetype>(text.size(), kDoubleTextSize));
    std::memcpy(out, text.constData(), size_t(size));
    return size;
}

// An upper bound for the strings among `values` as UTF-8, found without encoding them. A UTF-16
// unit takes at most 3 bytes (a surrogate pair takes 4 for its two units), and each string gets
// one byte more: "año" reserves 10 and needs 4. Other kinds add nothing.
qsizetype TValueCodec::Utf8Room(const QVariantList &values)
{
    qsizetype room = 0;
    for (const QVariant &value : values)
        if (value.typeId() == QMetaType::QString)
            room += 3 * static_cast<const QString *>(value.constData())->size() + 1;
    return room;
}

// Returns the bytes written, without a closing zero, or -1 when the text is not valid UTF-16; what
// is in `out` is then not to be used.
qsizetype TValueCodec::Utf8Text(QStringView text, char *out)
{
    // Stateless makes half a surrogate pair at the end of the text an error, instead of something
    // held back for a next call.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const char *end = encoder.appendToBuffer(out, text);
    return encoder.hasError() ? -1 : end - out;
}

// Gives an invalid QDateTime for a text in none of the stored forms; callers test isValid.
QDateTime TValueCodec::ParseDateTime(const QString &text)
{
    QDate date;
    QTime time;
    return ParseParts(TWideText{text}, date, time) ? QDateTime(date, time) : QDateTime();
}

// Builds no QDateTime. On false the parts may already be changed: a good date followed by a bad
// time leaves `date` set.
bool TValueCodec::ParseDateTimeParts(QLatin1StringView text, QDate &date, QTime &time)
{
    return ParseParts(TNarrowText{text}, date, time);
}

// Goes by the variant's kind alone, not its content. Smallint is never the answer, and kinds not
// listed, an invalid variant among them, count as String.
TFieldType TValueCodec::TypeOfValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UInt:
        return TFieldType::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TFieldType::LargeInt;
    case QMetaType::Double:
    case QMetaType::Float:
        return TFieldType::Float;
    case QMetaType::QByteArray:
        return TFieldType::Blob;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return TFieldType::DateTime;
    case QMetaType::Bool:
        return TFieldType::Boolean;
    default:
        return TFieldType::String;
    }
}

QVariant TValueCodec::ToClient(const QVariant &value, TFieldType type)
{
    // A null of any kind reaches the client as an invalid variant, without its type.
    if (value.isNull())
        return QVariant();
    // Values already of the wire kind pass unchanged (the common case, and the cheap one).
    const int id = value.typeId();
    switch (type) {
    case TFieldType::Smallint:
    case TFieldType::Integer:
        return id == QMetaType::Int ? value : QVariant(value.toInt());
    case TFieldType::LargeInt:
        return id == QMetaType::LongLong ? value : QVariant(value.toLongLong());
    case TFieldType::Float:
        return id == QMetaType::Double ? value : QVariant(value.toDouble());
    case TFieldType::Boolean:
        return id == QMetaType::Bool ? value : QVariant(value.toBool());
    case TFieldType::Blob:
        return id == QMetaType::QByteArray ? value : QVariant(value.toByteArray());
    case TFieldType::String:
        return id == QMetaType::QString ? value : QVariant(value.toString());
    case TFieldType::DateTime: {
        if (value.typeId() == QMetaType::QDateTime)
            return value;
        if (value.typeId() == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        // Text that does not parse, such as "2024-02-30", goes to the client as it was stored
        // instead of failing the whole read.
        const QDateTime parsed = ParseDateTime(value.toString());
        return parsed.isValid() ? QVariant(parsed) : value;
    }
    case TFieldType::Unknown:
        break;
    }
    return value;
}

QVariant TValueCodec::ToDatabase(const QVariant &value, TFieldType type, const QString &fieldName)
{
    if (value.isNull()) {
        // A null keeps the kind its column's values are bound with. DateTime falls under the
        // default because dates are bound as text.
        switch (type) {
        case TFieldType::Smallint:
        case TFieldType::Integer:
            return QVariant(QMetaType::fromType<int>());
        case TFieldType::LargeInt:
            return QVariant(QMetaType::fromType<qlonglong>());
        case TFieldType::Float:
            return QVariant(QMetaType::fromType<double>());
        case TFieldType::Blob:
            return QVariant(QMetaType::fromType<QByteArray>());
        case TFieldType::Boolean:
            return QVariant(QMetaType::fromType<bool>());
        default:
            return QVariant(QMetaType::fromType<QString>());
        }
    }
    // The kinds a dataset sends for its columns are read as they are, without a conversion.
    const int id = value.typeId();
    bool ok = true;
    switch (type) {
    case TFieldType::Smallint: {
        const qlonglong v = id == QMetaType::Int ? *static_cast<const int *>(value.constData()) : value.toLongLong(&ok);
        if (!ok || v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
            BadValue(fieldName, value);
        return int(v);
    }
    case TFieldType::Integer: {
        // Held in 64 bits so the range is tested before narrowing: 3000000000 is refused here,
        // where a plain cast to int would turn it into -1294967296.
        const qlonglong v = id == QMetaType::Int ? *static_cast<const int *>(value.constData()) : value.toLongLong(&ok);
        if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
            BadValue(fieldName, value);
        return int(v);
    }
    case TFieldType::LargeInt: {
        const qlonglong v = value.toLongLong(&ok);
        if (!ok)
            BadValue(fieldName, value);
        return v;
    }
    case TFieldType::Float: {
        const double v = id == QMetaType::Double ? *static_cast<const double *>(value.constData())
                                                 : value.toDouble(&ok);
        // NaN and the infinities are refused along with text that is not a number.
        if (!ok || !std::isfinite(v))
            BadValue(fieldName, value);
        return v;
    }
    case TFieldType::Boolean:
        return value.toBool();
    case TFieldType::Blob:
        return value.toByteArray();
    case TFieldType::DateTime: {
        QDateTime dt;
        if (id == QMetaType::QDateTime)
            dt = *static_cast<const QDateTime *>(value.constData());
        else if (id == QMetaType::QDate)
            dt = QDateTime(value.toDate(), QTime(0, 0));
        else
            dt = ParseDateTime(value.toString().trimmed());
        if (!dt.isValid())
            BadValue(fieldName, value);
        return DateTimeText(dt);
    }
    case TFieldType::String:
    case TFieldType::Unknown:
        if (id == QMetaType::QString)
            return value;
        break;
    }
    return value.toString();
}

// A parameter with a known type passes the same checks as a field. Without one, only nulls and
// dates are changed: a null becomes a text null, and a date takes the text form that ToDatabase
// gives DateTime fields.
QVariant TValueCodec::ParamToDatabase(const QVariant &value, TFieldType type, const QString &paramName)
{
    if (type != TFieldType::Unknown)
        return ToDatabase(value, type, paramName);
    if (value.isNull())
        return QVariant(QMetaType::fromType<QString>());
    switch (value.typeId()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return ToDatabase(value, TFieldType::DateTime, paramName);
    default:
        return value;
    }
}

void TValueCodec::RefuseTooLong(const QVariant &value, const TColumnSpec &column)
{
    // A size of 0 or less means no limit.
    if (column.type != TFieldType::String || column.size <= 0 || value.typeId() != QMetaType::QString)
        return;
    const QString &text = *static_cast<const QString *>(value.constData());
    // A text never has more characters than UTF-16 units, so one that fits by units needs no
    // counting.
    if (text.size() <= column.size)
        return;
    // Characters, not UTF-16 units: a pair of surrogates is one.
    qsizetype characters = text.size();
    // Takes one off for each surrogate pair and steps over its second half. A letter, an emoji of
    // two units and a letter make 4 units but 3 characters, so they fit a column of size 3. An
    // unpaired surrogate still counts as one.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
            --characters;
            ++i;
        }
    }
    if (characters > column.size)
        throw EDatabaseError(QStringLiteral("El texto del campo %1 tiene %2 caracteres y el campo admite %3")
                                 .arg(column.name)
                                 .arg(characters)
                                 .arg(column.size));
}

// PostgreSQL's text types cannot hold U+0000. Only strings are looked at, so a blob may contain
// zero bytes.
void TValueCodec::RefuseNulText(const QVariant &value, TSqlDialect dialect, const QString &fieldName)
{
    if (dialect != TSqlDialect::PostgreSQL || value.typeId() != QMetaType::QString)
        return;
    if (static_cast<const QString *>(value.constData())->contains(QChar(0)))
        throw EDatabaseError(
            QStringLiteral("El texto del campo %1 contiene un carácter nulo, que la base de datos no admite")
                .arg(fieldName));
}
