#pragma once

#include "TDataSet.h"
#include "TField.h"

#include <QList>
#include <QString>

// A dataset held in memory: it reads the packet given to it and records the changes it is asked
// to apply, or refuses them with `FailWith`, as a provider would.
class TMemDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TMemDataSet(QObject *owner = nullptr) : TDataSet(owner) {}

    TDataPacket Packet;
    QList<TDelta> Applied;
    QString FailWith; // not empty: every apply throws EDatabaseError with this text
    int Fetches = 0;

protected:
    TDataPacket InternalFetch() override
    {
        ++Fetches;
        return Packet;
    }
    void InternalApply(const TDelta &delta) override
    {
        if (!FailWith.isEmpty())
            throw EDatabaseError(FailWith);
        Applied << delta;
    }
};

// The records the widget tests work on: a code, a name, a money amount, a date, a one-letter type
// shown by its label (C "Comisariato", B "Bono", J "Jornada Anticipada"), the audit user and a
// calculated double of the amount whose calculations are counted.
struct TSampleData {
    explicit TSampleData(int rows = 3);

    TMemDataSet dataSet;
    TDataSource source;
    TIntegerField *cod;
    TStringField *nombre;
    TFloatField *valor;
    TDateTimeField *fecha;
    TStringField *tipo;
    TStringField *usuario;
    TFloatField *doble;
    int calcCalls = 0;

    static QStringList TypeLabels() { return {"Comisariato", "Bono", "Jornada Anticipada"}; }
};
