#pragma once

#include "ETemplateError.h"
#include "TfrxTemplate.h"

#include <QByteArray>
#include <QString>

// Reads a report template from its XML text. Any fault (malformed XML, an unknown element or
// attribute, a number or colour that does not read, a size out of range, a child band that does
// not exist) raises ETemplateError naming the source, the line and the column.
class BROVANHOST_EXPORT TfrxTemplateReader {
public:
    static TfrxTemplate Read(const QByteArray &xml, const QString &sourceName);
    // A file path or a Qt resource path (":/..."); a file that cannot be read is an ETemplateError.
    static TfrxTemplate ReadFile(const QString &path);
};
