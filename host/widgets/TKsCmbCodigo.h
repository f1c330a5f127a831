#pragma once

#include "BrovanHostGlobal.h"

#include <QComboBox>
#include <QStringList>

// A combo of visible entries with a parallel list of codes, one code per entry: the entry at
// the item index shows a text, CodigoActual gives its code.
class BROVANHOST_EXPORT TKsCmbCodigo : public QComboBox {
    Q_OBJECT
public:
    explicit TKsCmbCodigo(QWidget *parent = nullptr);

    // Visible entries.
    QStringList Items() const;
    void SetItems(const QStringList &items);

    // The code list, kept by the caller in step with the entries.
    QStringList &Codigos() { return m_codigos; }
    const QStringList &Codigos() const { return m_codigos; }

    // Empties the entries and the codes.
    void Clear();
    void AddItem(const QString &text, const QString &codigo);

    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index) { setCurrentIndex(index); }
    // The code at the item index; empty when no entry is selected or it has no code.
    QString CodigoActual() const;
    // The entry of a code (case-insensitive), or -1.
    int IndiceDeCodigo(const QString &codigo) const;

    int DropDownCount() const { return maxVisibleItems(); }
    void SetDropDownCount(int count) { setMaxVisibleItems(count); }

private:
    QStringList m_codigos;
};
