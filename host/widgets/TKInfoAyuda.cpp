/*
 * Turns labels into links that open a menu of program entries. AsignarEventosMouseDown gives
 * labels their entries and CrearLlavesInformacion gives a label its key; both go through
 * Registrar, so they may be called in either order. A left click reaches eventFilter, then
 * MostrarMenu, then AbrirEntrada, which reads the key field from the current record and hands
 * entry, key column and value to OnAbrirPrograma. Until that callback is replaced, it shows the
 * request in a message.
 */
#include "TKInfoAyuda.h"

#include "TApplication.h"
#include "TDataSet.h"

#include <QAction>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>

const QString TKInfoAyuda::SinInformacion = QStringLiteral("Sin información");

TKInfoAyuda::TKInfoAyuda(QObject *owner) : QObject(owner)
{
    OnAbrirPrograma = [this](const QString &entry, const QString &keyColumn, const QVariant &keyValue) {
        AbrirProgramaPorDefecto(entry, keyColumn, keyValue);
    };
}

TKInfoAyuda::~TKInfoAyuda()
{
    // The map is keyed by const pointers so that the const look-ups can use it; removing the
    // filter needs the cast.
    for (auto it = m_labels.cbegin(); it != m_labels.cend(); ++it)
        const_cast<QLabel *>(it.key())->removeEventFilter(this);
}

TKInfoAyuda::Info &TKInfoAyuda::Registrar(QLabel *label)
{
    // A label already known is returned as it is, so filter, styling and the destroyed connection
    // are set up once. The reference points into the map and must be used before another label is
    // registered.
    auto it = m_labels.find(label);
    if (it != m_labels.end())
        return it.value();
    label->installEventFilter(this);
    label->setCursor(Qt::PointingHandCursor);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Link));
    label->setPalette(palette);
    // A label that goes away takes its registration with it.
    connect(label, &QObject::destroyed, this, [this, label] { m_labels.remove(label); });
    return m_labels.insert(label, Info()).value();
}

void TKInfoAyuda::AsignarEventosMouseDown(const QList<QLabel *> &labels, const QVariantList &programEntries)
{
    QStringList entradas;
    entradas.reserve(programEntries.size());
    for (const QVariant &entry : programEntries)
        entradas.append(entry.toString());
    for (QLabel *label : labels) {
        // Replaces the label's former entries but leaves its key alone.
        if (label)
            Registrar(label).entradas = entradas;
    }
}

void TKInfoAyuda::CrearLlavesInformacion(const QString &keyField, const QString &keyColumn, QLabel *label)
{
    if (!label)
        return;
    Registrar(label).llave = LlaveInformacion{keyField, keyColumn};
}

bool TKInfoAyuda::Registrada(const QLabel *label) const { return m_labels.contains(label); }

// An unregistered label gives an empty list, just as Llave gives an empty key, and neither adds it
// to the map.
QStringList TKInfoAyuda::Entradas(const QLabel *label) const { return m_labels.value(label).entradas; }

TKInfoAyuda::LlaveInformacion TKInfoAyuda::Llave(const QLabel *label) const { return m_labels.value(label).llave; }

bool TKInfoAyuda::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto *label = qobject_cast<QLabel *>(watched);
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (label && m_labels.contains(label) && mouse->button() == Qt::LeftButton) {
            const QPoint pos = mouse->globalPosition().toPoint();
            TApplication::Instance()->Guard([&] { MostrarMenu(label, pos); });
            // The press is consumed, so the label itself does not receive it. Other buttons take
            // the normal path.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TKInfoAyuda::MostrarMenu(QLabel *label, const QPoint &globalPos)
{
    if (!m_labels.contains(label))
        return;
    // A copy, because the map may change while the menu is open.
    const QStringList entradas = m_labels.value(label).entradas;
    QMenu menu(label);
    menu.setObjectName(QStringLiteral("mnuInfoAyuda"));
    // The placeholder is disabled and carries no data, so the check after the menu cannot take it
    // for an entry.
    if (entradas.isEmpty())
        menu.addAction(SinInformacion)->setEnabled(false);
    for (const QString &entry : entradas)
        menu.addAction(entry)->setData(entry);
    QAction *chosen = TApplication::Instance()->ExecMenu(menu, globalPos);
    if (!chosen || !chosen->isEnabled() || !chosen->data().isValid())
        return;
    const QString entry = chosen->data().toString();
    // The label may have gone while the menu was open.
    if (m_labels.contains(label))
        AbrirEntrada(label, entry);
}

void TKInfoAyuda::AbrirEntrada(QLabel *label, const QString &entry)
{
    const LlaveInformacion llave = m_labels.value(label).llave;
    QVariant value;
    // Without an open dataset, a record or a key field, value stays invalid and the entry is
    // opened all the same.
    if (m_dataSet && m_dataSet->Active() && !m_dataSet->IsEmpty() && !llave.campo.isEmpty())
        value = m_dataSet->FieldByName(llave.campo)->Value();
    if (OnAbrirPrograma)
        OnAbrirPrograma(entry, llave.columna, value);
}

void TKInfoAyuda::AbrirProgramaPorDefecto(const QString &entry, const QString &keyColumn, const QVariant &keyValue)
{
    // Both arguments are filled in one pass, so a %1 inside the value is left as text. Column Id
    // with value 42 gives "Id = 42".
    const QString key = keyColumn.isEmpty() ? QStringLiteral("(sin llave)")
                                            : QStringLiteral("%1 = %2").arg(keyColumn, keyValue.toString());
    TApplication::Instance()->ShowMessage(QStringLiteral("Programa solicitado: %1\nLlave: %2").arg(entry, key));
}
