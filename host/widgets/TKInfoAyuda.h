#pragma once

#include "BrovanHostGlobal.h"
#include "TDataSet.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QLabel;

// Information links: a registered label looks like a link, and a mouse press on it offers the
// program entries given for it in a popup menu. Choosing an entry asks the host application to
// open that program for the key of the current record (OnAbrirPrograma).
class BROVANHOST_EXPORT TKInfoAyuda : public QObject {
    Q_OBJECT
public:
    // The text of the single, disabled entry offered by a label without program entries.
    static const QString SinInformacion;

    // The key of a label's entries: the field of the dataset whose current value is the key, and
    // the column that value stands for in the program asked for.
    struct LlaveInformacion {
        QString campo;
        QString columna;
    };

    using AbrirProgramaEvent =
        std::function<void(const QString &entry, const QString &keyColumn, const QVariant &keyValue)>;

    explicit TKInfoAyuda(QObject *owner = nullptr);
    ~TKInfoAyuda() override;

    // Turns each label into a link that offers `programEntries` (their texts); a label already
    // registered gets the new entries in place of the old ones.
    void AsignarEventosMouseDown(const QList<QLabel *> &labels, const QVariantList &programEntries);
    // Keys the label's entries by `keyField` of the dataset; registers the label when needed.
    void CrearLlavesInformacion(const QString &keyField, const QString &keyColumn, QLabel *label);

    void SetDataset(TDataSet *dataSet) { m_dataSet = dataSet; }
    TDataSet *Dataset() const { return m_dataSet; }

    // Called with the chosen entry, the key column and the key field's current value (null when
    // there is no current record). By default: a plain message telling what was asked for.
    AbrirProgramaEvent OnAbrirPrograma;

    bool Registrada(const QLabel *label) const;
    QStringList Entradas(const QLabel *label) const;
    LlaveInformacion Llave(const QLabel *label) const;

    // What a mouse press on the label does: offers the entries and opens the chosen one.
    void MostrarMenu(QLabel *label, const QPoint &globalPos);
    // Opens `entry` of the label for the current key, as choosing it in the menu does.
    void AbrirEntrada(QLabel *label, const QString &entry);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Info {
        QStringList entradas;
        LlaveInformacion llave;
    };
    Info &Registrar(QLabel *label);
    void AbrirProgramaPorDefecto(const QString &entry, const QString &keyColumn, const QVariant &keyValue);

    QHash<const QLabel *, Info> m_labels;
    QPointer<TDataSet> m_dataSet;
};
