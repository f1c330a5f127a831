/*
 * Shows a record's change history as a two-level tree, with one top item per change and one child
 * per changed field. MostrarDelRegistro checks the dataset, builds the record's key, asks the
 * server for the changes and opens the dialog. Mostrar fills the tree from that list and can also
 * be called alone, with or without a dataset. When a dataset is given, its fields supply captions
 * and value formats; names it does not know are shown as received.
 */
#include "TKHistoria.h"

#include "Exceptions.h"
#include "FormatSettings.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "TApplication.h"
#include "TDataSet.h"
#include "TField.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString ActionText(const QString &action)
{
    if (action == QLatin1String("I"))
        return TKHistoriaDialog::tr("Created");
    if (action == QLatin1String("B"))
        return TKHistoriaDialog::tr("Deleted");
    return TKHistoriaDialog::tr("Changed");
}

// A value as the history keeps it (the database's text), shown as its field shows values.
QString ValueShown(const QVariant &text, const TField *field)
{
    // A null value shows as blank, whatever the field's type.
    if (text.isNull())
        return QString();
    if (!field)
        return text.toString();
    QVariant value;
    // FormatValue needs a typed value, so the text is converted first. Dates must match the
    // pattern exactly, as in 2024-03-05 14:30:00. Numbers are read with a decimal point whatever
    // the user's locale, as in 1234.5. Other types are shown as the text stands.
    switch (field->DataType()) {
    case TFieldType::DateTime:
        value = QDateTime::fromString(text.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        break;
    case TFieldType::Float:
        value = text.toDouble();
        break;
    case TFieldType::Smallint:
    case TFieldType::Integer:
    case TFieldType::LargeInt:
        value = text.toLongLong();
        break;
    default:
        return text.toString();
    }
    return field->FormatValue(value, true);
}

} // namespace

TKHistoriaDialog::TKHistoriaDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("KHistoriaDialog"));
    setWindowTitle(tr("Change history"));
    resize(720, 420);
    auto *layout = new QVBoxLayout(this);
    tvHistoria = new QTreeWidget(this);
    tvHistoria->setObjectName(QStringLiteral("tvHistoria"));
    tvHistoria->setHeaderLabels({tr("When"), tr("User"), tr("Change"), tr("Field"), tr("Before"), tr("After")});
    tvHistoria->setRootIsDecorated(true);
    tvHistoria->setAlternatingRowColors(true);
    tvHistoria->setUniformRowHeights(true);
    tvHistoria->setAccessibleName(tr("Change history"));
    layout->addWidget(tvHistoria);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(tr("&Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnCerrar"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TKHistoriaDialog::Mostrar(const QVariantList &changes, TDataSet *records)
{
    tvHistoria->clear();
    for (const QVariant &entry : changes) {
        // An entry is a list of time, user, action code and details, and each detail is a list of
        // field name, value before and value after. Reading with value() makes a missing part an
        // invalid variant, which shows as blank, instead of an out-of-range access.
        const QVariantList parts = entry.toList();
        auto *change = new QTreeWidgetItem(tvHistoria);
        const QDateTime when = parts.value(0).toDateTime();
        change->setText(0, when.isValid() ? FormatSettings::DateTimeToStr(when) : QString());
        change->setText(1, parts.value(1).toString());
        change->setText(2, ActionText(parts.value(2).toString()));
        for (const QVariant &detail : parts.value(3).toList()) {
            const QVariantList field = detail.toList();
            TField *known = records ? records->FindField(field.value(0).toString()) : nullptr;
            auto *item = new QTreeWidgetItem(change);
            item->setText(3, known ? known->DisplayName() : field.value(0).toString());
            item->setText(4, ValueShown(field.value(1), known));
            item->setText(5, ValueShown(field.value(2), known));
        }
    }
    if (changes.isEmpty()) {
        auto *none = new QTreeWidgetItem(tvHistoria);
        none->setText(0, tr("No changes recorded"));
        // Spanning takes effect only on an item already in the tree, which its constructor has
        // seen to.
        none->setFirstColumnSpanned(true);
    }
    // Expanding comes before the resizing, because the widths of the last three columns depend on
    // child items, and collapsed ones are not measured.
    tvHistoria->expandAll();
    for (int column = 0; column < tvHistoria->columnCount(); ++column)
        tvHistoria->resizeColumnToContents(column);
}

void TKHistoriaDialog::MostrarDelRegistro(TDataSet *records, SDCOMConnection *connection, QWidget *parent)
{
    // The cast gives nullptr for a null pointer as well as for another kind of dataset, so the one
    // test below covers both.
    auto *clientDataSet = qobject_cast<SClientDataSet *>(records);
    if (!clientDataSet || !connection || clientDataSet->SMainTable.trimmed().isEmpty())
        throw EDatabaseError(tr("These records keep no change history"));
    if (!records->Active() || records->IsEmpty())
        throw EDatabaseError(tr("There is no record selected"));
    QVariantMap key;
    const bool inserting = records->State() == TDataSetState::dsInsert;
    // The key holds each stored field flagged pfInKey. Outside an insert it uses OldValue, so a
    // key changed from 7 to 9 but not yet posted still asks for 7, the record the server knows.
    for (TField *field : records->Fields())
        if (!field->IsCalculated() && (field->ProviderFlags & pfInKey))
            key.insert(field->FieldName(), inserting ? field->Value() : field->OldValue());
    QVariantList args{clientDataSet->SMainTable, key};
    // A record being inserted is not on the server yet, so no call is made and the window says
    // that no changes are recorded.
    const QVariantList changes = inserting ? QVariantList()
                                           : connection->Invoke(QStringLiteral("LeerHistoria"), args).toList();
    TKHistoriaDialog dialog(parent);
    dialog.Mostrar(changes, records);
    TApplication::Instance()->ExecModal(dialog);
}
