#pragma once

#include "AdapterTable.h"
#include "NetworkPanelOpener.h"

#include <QHostAddress>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace kx4::test {

// An adapter entry from dotted texts.
inline AdapterAddress Adapter(const char* address, const char* netmask)
{
    return {QHostAddress(QString::fromLatin1(address)).toIPv4Address(),
            QHostAddress(QString::fromLatin1(netmask)).toIPv4Address()};
}

// The child widget of the given kind with that objectName. A missing widget fails
// the test at once (GoogleTest reports the exception).
template <class Widget>
Widget* Child(const QWidget& parent, const char* objectName)
{
    auto* widget = parent.findChild<Widget*>(QString::fromLatin1(objectName));
    if (widget == nullptr) {
        throw std::runtime_error(std::string("no widget ") + objectName);
    }
    return widget;
}

// Records the panel requests of the "ネットワーク接続..." button.
class RecordingPanelOpener final : public NetworkPanelOpener {
public:
    void OpenNetworkPanel(QWidget* parent) override { parents.push_back(parent); }
    std::vector<QWidget*> parents;
};

}  // namespace kx4::test
