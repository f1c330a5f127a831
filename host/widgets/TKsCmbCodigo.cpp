/*
 * Keeps codes beside the visible entries of a combo box and looks them up by position, so both
 * lists must be in the same order.
 */
#include "TKsCmbCodigo.h"

TKsCmbCodigo::TKsCmbCodigo(QWidget *parent) : QComboBox(parent) { setEditable(false); }

QStringList TKsCmbCodigo::Items() const
{
    QStringList items;
    items.reserve(count());
    for (int i = 0; i < count(); ++i)
        items.append(itemText(i));
    return items;
}

void TKsCmbCodigo::SetItems(const QStringList &items)
{
    // The codes stay untouched here; the caller replaces them through Codigos().
    QComboBox::clear();
    addItems(items);
}

void TKsCmbCodigo::Clear()
{
    QComboBox::clear();
    m_codigos.clear();
}

void TKsCmbCodigo::AddItem(const QString &text, const QString &codigo)
{
    addItem(text);
    m_codigos.append(codigo);
}

QString TKsCmbCodigo::CodigoActual() const
{
    const int index = currentIndex();
    if (index < 0 || index >= m_codigos.size())
        return QString();
    return m_codigos.at(index);
}

int TKsCmbCodigo::IndiceDeCodigo(const QString &codigo) const
{
    if (codigo.isEmpty())
        return -1;
    // Stops at the shorter list, so a code without an entry is not found.
    for (int i = 0; i < m_codigos.size() && i < count(); ++i)
        if (m_codigos.at(i).compare(codigo, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
