#pragma once

#include "BrovanHostGlobal.h"

#include <QDialog>
#include <QVariantList>

class QTreeWidget;
class TDataSet;

// The change history of one record, newest first: when, who and what (created, changed, deleted),
// and under each change the fields with their value before and after. The changes are as the
// application server's LeerHistoria gives them; the fields are named and their values shown as
// the records' dataset names and shows them.
class BROVANHOST_EXPORT TKHistoriaDialog : public QDialog {
    Q_OBJECT
public:
    explicit TKHistoriaDialog(QWidget *parent = nullptr);

    void Mostrar(const QVariantList &changes, TDataSet *records);

    QTreeWidget *tvHistoria = nullptr;

    // The history of the current record of `records` (an SClientDataSet with its main table),
    // read through `connection`'s server and shown in the window, a modal window of the
    // application. EDatabaseError when there is no record.
    static void MostrarDelRegistro(TDataSet *records, class SDCOMConnection *connection, QWidget *parent);
};
