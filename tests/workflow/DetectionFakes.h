#pragma once

#include "DetectionPrompts.h"
#include "Settings.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

namespace kx4::test {

// The operator's side of the start-up check: a settings dialog that the test fills
// and confirms with the target in `confirmed` (or cancels), busy notices and the
// close request, all recorded in the order they happen.
class FakeDetectionPrompts : public DetectionPrompts {
public:
    // The dialog's address boxes as the PC's adapter proposes them.
    std::array<int, 4> proposedOctets{10, 0, 0, 5};
    bool confirm = true;
    tagTCPIPPara confirmed;
    // What the operator does inside the dialog before confirming (the re-write settings).
    std::function<void()> onExecute;

    // Recorded.
    QStringList events;
    tagTCPIPPara builtWith;
    // Re-write mode: the form starts from the one it was built with; the operator may change it.
    bool rewrite = false;
    int closeRequests = 0;
    QStringList speedTries;  // "1/4 19200" per try of the speed search, "ended" after it
    // How many busy notices were shown.
    int BusyShown() const { return static_cast<int>(events.filter(QStringLiteral(" shown: ")).size()); }
    // The controls as they were when the dialog was shown.
    int shownModeIndex = -1;
    bool shownModeEnabled = true;
    int shownClientPort = -1;
    std::array<int, 4> shownOctets{};

    class Form : public NetworkSettingsForm {
    public:
        Form(FakeDetectionPrompts& owner, const tagTCPIPPara& current)
            : owner_(owner), modeIndex_(current.IPMode), clientPort_(current.ClientPort), octets_(owner.proposedOctets)
        {
        }
        ~Form() override { owner_.events.append(QStringLiteral("settings freed")); }
        void SetIpModeIndex(int itemIndex) override { modeIndex_ = itemIndex; }
        void SetIpModeEnabled(bool enabled) override { modeEnabled_ = enabled; }
        void SetClientPort(int port) override { clientPort_ = port; }
        int ClientPort() const override { return clientPort_; }
        int AddressOctet(int index) const override { return octets_[static_cast<std::size_t>(index)]; }
        void SetAddressOctet(int index, int value) override { octets_[static_cast<std::size_t>(index)] = value; }
        bool Execute() override
        {
            owner_.events.append(QStringLiteral("settings shown"));
            owner_.shownModeIndex = modeIndex_;
            owner_.shownModeEnabled = modeEnabled_;
            owner_.shownClientPort = clientPort_;
            owner_.shownOctets = octets_;
            if (owner_.onExecute) {
                owner_.onExecute();
            }
            return owner_.confirm;
        }
        tagTCPIPPara Confirmed() const override { return owner_.confirmed; }
        bool Rewrite() const override { return owner_.rewrite; }

    private:
        FakeDetectionPrompts& owner_;
        int modeIndex_;
        bool modeEnabled_ = true;
        int clientPort_;
        std::array<int, 4> octets_;
    };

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

    std::unique_ptr<NetworkSettingsForm> CreateNetworkSettingsForm(const tagTCPIPPara& current,
                                                                   bool rewriteNow) override
    {
        builtWith = current;
        rewrite = rewriteNow;
        events.append(QStringLiteral("settings created"));
        return std::make_unique<Form>(*this, current);
    }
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
    void RequestMainWindowClose() override
    {
        ++closeRequests;
        events.append(QStringLiteral("main window close requested"));
    }
};

}  // namespace kx4::test
