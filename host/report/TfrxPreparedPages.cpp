/*
 * Fills and searches the prepared pages. Pages go in at the end, a font is stored once and handed
 * out as an index, and the lookups scan a page's objects in placing order. The pointers they
 * return aim into that page's vector, so adding objects to it can invalidate them.
 */
#include "TfrxPreparedPages.h"

QList<const TfrxPreparedObject *> TfrxPreparedPage::FindObjects(const QString &name) const
{
    QList<const TfrxPreparedObject *> found;
    for (const TfrxPreparedObject &object : Objects)
        if (object.Name == name)
            found.append(&object);
    return found;
}

const TfrxPreparedObject *TfrxPreparedPage::FindObject(const QString &name, int occurrence) const
{
    // The count drops only on a name match: occurrence 2 skips two matches and returns the third.
    for (const TfrxPreparedObject &object : Objects)
        if (object.Name == name && occurrence-- == 0)
            return &object;
    return nullptr;
}

QList<const TfrxPreparedObject *> TfrxPreparedPage::ObjectsOfBand(int index) const
{
    QList<const TfrxPreparedObject *> found;
    for (const TfrxPreparedObject &object : Objects)
        if (object.Band == index)
            found.append(&object);
    return found;
}

TfrxPreparedPage &TfrxPreparedPages::AddPage(const QSizeF &paperSize)
{
    m_pages.emplace_back();
    m_pages.back().PaperSize = paperSize;
    return m_pages.back();
}

void TfrxPreparedPages::Clear()
{
    // The index map must go together with the font table, or AddFont would return positions that
    // no longer exist.
    m_pages.clear();
    m_fonts.clear();
    m_fontIndex.clear();
}

int TfrxPreparedPages::AddFont(const TfrxFont &font)
{
    const auto found = m_fontIndex.constFind(font);
    if (found != m_fontIndex.cend())
        return found.value();
    m_fonts.push_back(font);
    const int index = int(m_fonts.size() - 1);
    m_fontIndex.insert(font, index);
    return index;
}

QString TfrxPreparedPages::PageText(int index) const
{
    QStringList lines;
    for (const TfrxPreparedObject &object : Page(index).Objects)
        if (object.Kind == TfrxObjectKind::Memo)
            lines.append(object.Text);
    return lines.join(QLatin1Char('\n'));
}
