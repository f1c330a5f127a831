#pragma once

#include "BrovanHostGlobal.h"
#include "DataPacket.h"
#include "TDataSet.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QVariant>

class SClientDataSet;
class TField;
class TKSDBQbeDialog;

// Comparisons offered by the query-by-example window.
enum class TQbeOperador { Ninguno, Igual, Distinto, Menor, MenorIgual, Mayor, MayorIgual, EmpiezaPor, Contiene, Entre };

// One criterion typed by the user: field, comparison and the value (two for Entre) as typed.
struct BROVANHOST_EXPORT TQbeCriterio {
    QString campo;
    TQbeOperador operador = TQbeOperador::Ninguno;
    QString valor;
    QString valor2;
    bool operator==(const TQbeCriterio &) const = default;
};

// A condition ready for a statement: its text (placeholders and column names only) and the
// values bound to its placeholders.
struct BROVANHOST_EXPORT TQbeCondicion {
    QString texto;
    QList<TParamValue> parametros;
};

// Query by example on a client dataset. The dataset's statement at binding time (or at the last
// Inicializar) is the base statement; Kquery reopens the dataset on the base statement followed
// by the user's condition and a caller's text. The user's values reach the statement only as
// bound parameters (":QBE_1", ...) and column names come only from the dataset's own fields.
class BROVANHOST_EXPORT TKSDBQbe : public QToolButton {
    Q_OBJECT
public:
    static QString OperadorTexto(TQbeOperador operador);
    static QList<TQbeOperador> OperadoresPara(const TField *field);

    explicit TKSDBQbe(QWidget *parent = nullptr);
    ~TKSDBQbe() override;

    bool Flat() const { return autoRaise(); }
    void SetFlat(bool flat) { setAutoRaise(flat); }
    QString Hint() const { return toolTip(); }
    void SetHint(const QString &hint) { setToolTip(hint); }

    // Kept from the stored designs; narrowing always goes through the statement.
    bool PermiteFiltro = false;
    // The window offers "Limpiar", which empties every criterion.
    bool Refrescar = false;
    // Text comparisons ignore case: UPPER(column) against UPPER(value).
    bool SQLUpperCase = false;
    // The format of dates typed as criteria, used when UsarFormatoFecha is true; otherwise dates
    // are read in the process's short date format, as the field reads them.
    QString DateFormat;
    bool UsarFormatoFecha = false;
    // Not 0 (the lookup sets 1): the base statement already has a WHERE, so the condition goes on
    // with " AND "; 0: it starts with " WHERE ".
    int Tag = 0;

    // Binds the dataset (an SClientDataSet) and takes its statement as the base statement.
    void SetDataset(TDataSet *dataSet);
    TDataSet *Dataset() const { return m_dataSet; }
    const QString &SentenciaBase() const { return m_base; }

    // Prepares a new query on the bound dataset: empties the criteria and takes the dataset's
    // statement again as the base statement; with `abrir` the dataset is then opened on it.
    void Inicializar(bool abrir);
    // Closes the dataset, sets its statement to base + condition + `text`, binds the values of
    // the condition and opens it.
    void Kquery(const QString &text);

    const QList<TQbeCriterio> &Criterios() const { return m_criterios; }
    void SetCriterios(const QList<TQbeCriterio> &criterios) { m_criterios = criterios; }
    // The condition of `criterios` for the bound dataset: EConvertError with a clear message for
    // a value that does not convert, an unknown field or a comparison its type does not allow.
    TQbeCondicion ConstruirCondicion(const QList<TQbeCriterio> &criterios) const;
    // The fields that can be queried: visible data fields, not blobs.
    QList<TField *> CamposConsultables() const;

    // What a click does (without the guard): opens the window and, when accepted, runs the query.
    void Consultar();

private:
    SClientDataSet *ClientDataSet() const;
    QString Columna(const TField *field) const;
    QVariant Valor(const TField *field, const QString &text) const;

    QPointer<TDataSet> m_dataSet;
    QString m_base;
    QList<TQbeCriterio> m_criterios;
};
