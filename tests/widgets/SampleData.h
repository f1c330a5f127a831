#pragma once

#include "MemoryDataSet.h"
#include "TDataSet.h"
#include "TField.h"

#include <QList>
#include <QString>

// The records the widget tests work on: a code, a name, a money amount, a date, a one-letter type
// shown by its label (C "Comisariato", B "Bono", J "Jornada Anticipada"), the audit user and a
// calculated double of the amount whose calculations are counted.
struct TSampleData {
    explicit TSampleData(int rows = 3);

    TMemoryDataSet dataSet;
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
