/*
 * Encodes the text to UTF-8, writes the bytes with one fwrite, then flushes that stream.
 */
#include "Print.h"

#include <QByteArray>

namespace kx4::cli {

void Print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace kx4::cli
