#pragma once

#include "BrovanHostGlobal.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

// What the report engine reads from a data source: a cursor over records whose fields it asks
// for by name. Field names are resolved once per run to a handle, then read by handle.
class BROVANHOST_EXPORT TfrxDataSet : public QObject {
    Q_OBJECT
public:
    explicit TfrxDataSet(QObject *owner = nullptr) : QObject(owner) {}

    QString UserName; // the name the template uses ("QryNmDlict")
    QString Description;
    bool Enabled = true;

    // Around one run of the engine.
    virtual void Initialize() = 0;
    virtual void Finalize() = 0;

    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    virtual int RecNo() const = 0; // 1-based

    // The handle of a field, or -1 when the dataset has none of that name (case-insensitive).
    virtual int FieldHandle(const QString &fieldName) = 0;
    virtual QVariant Value(int handle) const = 0;
    // The field's plain text in the engine's default form.
    virtual QString Text(int handle) const = 0;
    virtual QByteArray Bytes(int handle) const = 0;

    // By name, for band handlers; an unknown field is an EDatabaseError.
    QVariant Value(const QString &fieldName);
    QString Text(const QString &fieldName);
};
