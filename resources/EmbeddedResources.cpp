/*
 * Reads named files from the Qt resource collection built into the program, registering that
 * collection once on first use. Each accessor fetches one fixed name through EmbeddedResource, and
 * a missing resource throws ResourceError.
 */
#include "EmbeddedResources.h"

#include <QFile>

// The resource object lives in a static library: register it explicitly.
static void RegisterResources()
{
    // The function-local static runs Q_INIT_RESOURCE exactly once, however many lookups follow.
    static const bool registered = [] {
        Q_INIT_RESOURCE(kx4);
        return true;
    }();
    (void)registered;
}

namespace kx4 {

QByteArray EmbeddedResource(const QString& name)
{
    RegisterResources();
    QFile file(QStringLiteral(":/kx4/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ResourceError("missing resource " + name.toStdString());
    }
    return file.readAll();
}

QByteArray EmbeddedFirmwareImage()
{
    return EmbeddedResource(QStringLiteral("HexData1"));
}

QByteArray SuccessSound()
{
    return EmbeddedResource(QStringLiteral("Sound_ring5"));
}

QByteArray FailureSound()
{
    return EmbeddedResource(QStringLiteral("Sound_alarm1"));
}

QString ProductVersion()
{
    return QString::fromUtf8(EmbeddedResource(QStringLiteral("ProductVersion")));
}

}  // namespace kx4
