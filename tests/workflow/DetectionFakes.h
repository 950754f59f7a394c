#pragma once

#include "DetectionView.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kx4::test {

// What the start-up check shows of itself: busy notices and the speed search's
// progress, recorded in the order they happen.
class FakeDetectionView : public DetectionView {
public:
    QStringList events;
    QStringList speedTries;  // "1/4 19200" per try of the speed search, "ended" after it
    // How many busy notices were shown.
    int BusyShown() const { return static_cast<int>(events.filter(QStringLiteral(" shown: ")).size()); }

    class Notice : public BusyNotice {
    public:
        Notice(QStringList& events, QString name) : events_(events), name_(std::move(name))
        {
            events_.append(name_ + QStringLiteral(" created"));
        }
        ~Notice() override { events_.append(name_ + QStringLiteral(" freed")); }
        void Show(const QString& caption, const QString& label) override
        {
            events_.append(name_ + QStringLiteral(" shown: ") + caption + QStringLiteral(" / ") + label);
        }

    private:
        QStringList& events_;
        QString name_;
    };

    std::unique_ptr<BusyNotice> CreateBusyNotice(bool stayOnTop) override
    {
        return std::make_unique<Notice>(
            events, stayOnTop ? QStringLiteral("search notice (on top)") : QStringLiteral("check notice"));
    }
    void SpeedSearchTry(int number, int count, int bitRate) override
    {
        speedTries.append(QStringLiteral("%1/%2 %3").arg(number).arg(count).arg(bitRate));
    }
    void SpeedSearchEnded() override { speedTries.append(QStringLiteral("ended")); }
};

}  // namespace kx4::test
