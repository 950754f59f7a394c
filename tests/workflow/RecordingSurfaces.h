#pragma once

#include <functional>

#include "DetectionPrompts.h"
#include "UpdateView.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace kx4::test {

// Records the update's events.
class RecordingView : public UpdateView {
public:
    void UpdateStarted(const QString& text) override
    {
        ++updatesStarted;
        running = true;
        notice = text;
    }
    void StepStarted(const UpdateStepStarted& step) override
    {
        steps.append(step.step);
        stepTexts.append(step.text);
        titles.append(step.title);
    }
    void SetAddressText(const QString& text) override { address = text; }
    void SetProgress(int percent) override
    {
        progress = percent;
        maxProgress = std::max(maxProgress, percent);
        if (onProgress) {
            onProgress(percent);
        }
    }
    void VerdictReached(const UpdateVerdict& verdict) override { verdicts.append(verdict); }
    void UpdateEnded() override
    {
        ++updatesEnded;
        running = false;
    }
    void SetUpdateCommandsEnabled(bool enabled) override { updateCommandsEnabled = enabled; }
    void PlaySound(ResultSound sound) override { sounds.append(sound); }
    void ProcessEvents() override {}

    bool updateCommandsEnabled = true;
    bool running = false;  // between UpdateStarted and UpdateEnded
    int updatesStarted = 0;
    int updatesEnded = 0;
    int progress = -1;
    int maxProgress = -1;
    QString address;
    QString notice;
    QList<UpdateStep> steps;
    QStringList stepTexts;
    QStringList titles;
    QList<UpdateVerdict> verdicts;
    QList<ResultSound> sounds;
    std::function<void(int percent)> onProgress;
};

// The settings dialog confirmed with a fixed target, as an operator would type it.
class TargetDetectionPrompts : public DetectionPrompts {
public:
    std::unique_ptr<NetworkSettingsForm> CreateNetworkSettingsForm(const tagTCPIPPara&, bool rewriteNow) override
    {
        rewrite = rewriteNow;
        return std::make_unique<Form>(*this);
    }
    std::unique_ptr<BusyNotice> CreateBusyNotice(bool) override { return std::make_unique<Notice>(*this); }
    void RequestMainWindowClose() override { ++closeRequests; }

    tagTCPIPPara target;
    bool confirm = true;
    bool rewrite = false;  // as the operator leaves it in the dialog
    int closeRequests = 0;
    int busyShown = 0;

private:
    class Form : public NetworkSettingsForm {
    public:
        explicit Form(TargetDetectionPrompts& owner) : owner_(owner) {}
        void SetIpModeIndex(int) override {}
        void SetIpModeEnabled(bool) override {}
        void SetClientPort(int) override {}
        int ClientPort() const override { return owner_.target.ClientPort; }
        int AddressOctet(int) const override { return 127; }
        void SetAddressOctet(int, int) override {}
        bool Execute() override { return owner_.confirm; }
        tagTCPIPPara Confirmed() const override { return owner_.target; }
        bool Rewrite() const override { return owner_.rewrite; }

    private:
        TargetDetectionPrompts& owner_;
    };
    class Notice : public BusyNotice {
    public:
        explicit Notice(TargetDetectionPrompts& owner) : owner_(owner) {}
        void Show(const QString&, const QString&) override { ++owner_.busyShown; }

    private:
        TargetDetectionPrompts& owner_;
    };
};

}  // namespace kx4::test
