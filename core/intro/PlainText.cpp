#include "core/intro/PlainText.h"

#include <QStringDecoder>

namespace mb {

Result<QString> decodePlainText(QByteArrayView data)
{
    QString text;
    if (const auto bom = QStringConverter::encodingForData(data); bom && *bom != QStringConverter::Utf8) {
        QStringDecoder decoder(*bom); // UTF-16 or UTF-32, as Notepad's "Unicode" files are
        text = decoder(data);
        if (decoder.hasError())
            return Status::error(Status::Code::NotText);
    } else {
        if (data.contains('\0'))
            return Status::error(Status::Code::NotText);
        QStringDecoder utf8(QStringConverter::Utf8); // skips a UTF-8 byte order mark by default
        text = utf8(data);
        if (utf8.hasError()) {
            QStringDecoder gb18030("GB18030");
            text = gb18030(data);
        }
    }
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace mb
