#pragma once

#include "BrovanHostGlobal.h"
#include "DataPacket.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// A statement parameter of a dataset (":NAME" in its statement).
class BROVANHOST_EXPORT TParam {
public:
    TParam() = default;
    TParam(const QString &name, TFieldType type = TFieldType::Unknown) : Name(name), DataType(type) {}
    QString Name;
    TFieldType DataType = TFieldType::Unknown;
    QVariant Value;

    bool IsNull() const { return Value.isNull(); }
    void Clear() { Value = QVariant(); }
    void SetAsSmallInt(int value); // ERangeError outside 16 bits
    void SetAsInteger(int value);
    void SetAsFloat(double value);
    void SetAsString(const QString &value);
    void SetAsDateTime(const QDateTime &value);
    int AsInteger() const { return Value.toInt(); }
    QString AsString() const { return Value.toString(); }
};

class BROVANHOST_EXPORT TParams {
public:
    int Count() const { return int(m_items.size()); }
    TParam &operator[](int index) { return m_items[index]; }
    const TParam &operator[](int index) const { return m_items[index]; }
    TParam *FindParam(const QString &name);   // case-insensitive
    TParam &ParamByName(const QString &name); // EDatabaseError "Parameter 'X' not found"
    TParam &CreateParam(const QString &name, TFieldType type = TFieldType::Unknown);
    void Clear() { m_items.clear(); }
    // Keeps the parameters named in `statement` (":NAME", outside quotes), in order of first
    // appearance, retaining the values of those that already existed.
    void ParseStatement(const QString &statement);
    QList<TParamValue> Values() const;

private:
    // The names of a statement's parameters, in order of first appearance, each spelt as it
    // first appears.
    static QStringList ParameterNames(const QString &statement);
    const QStringList &NamesOf(const QString &statement);

    std::vector<TParam> m_items;
    // The statements parsed last, with their parameters' names: the rules set the same few
    // statements before every open, so each is scanned once.
    struct ParsedStatement {
        QString text;
        QStringList names;
    };
    QList<ParsedStatement> m_parsed; // the most recent first
};
