// The report template reader over arbitrary bytes: it reads a template or raises ETemplateError;
// any other exception, crash or sanitizer report is a fault.

#include "FuzzInput.h"
#include "TfrxTemplateReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const TfrxTemplate report = TfrxTemplateReader::Read(xml, QStringLiteral("fuzz.xml"));
        (void)report;
    } catch (const ETemplateError &) {
    }
    return 0;
}
