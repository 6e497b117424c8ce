// libFuzzer target: hostile bytes into the RTF reader. Whatever it reads must survive a write and a second read
// with the same text.
#include "core/intro/RtfReader.h"
#include "core/intro/RtfWriter.h"

#include <QByteArrayView>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_rtf_reader";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv); // QTextDocument wants fonts
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QTextDocument doc;
    const mb::Status read = mb::readRtf(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), &doc);
    if (!read.isOk())
        return 0;
    const QByteArray rtf = mb::writeRtf(doc);
    QTextDocument again;
    if (!mb::readRtf(rtf, &again).isOk() || again.toPlainText() != doc.toPlainText() ||
        again.blockCount() != doc.blockCount()) {
        std::fprintf(stderr, "round trip changed the text\nfirst:  %s\nsecond: %s\n",
                     doc.toPlainText().toUtf8().toHex().constData(), again.toPlainText().toUtf8().toHex().constData());
        std::abort();
    }
    return 0;
}
