/*
 * A test double for UpdateView that stores each callback's argument in a public field or list, so
 * a test can check afterwards what an update reported and in what order. It does no work of its
 * own: ProcessEvents is empty. The only way back into the test while an update runs is the
 * onProgress hook, which SetProgress calls after recording the percent.
 */
#pragma once

#include "UpdateView.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <functional>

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
        // maxProgress keeps the highest percent seen, so a gauge that falls back still shows how
        // far it got. It and progress start at -1, which means SetProgress never came.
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

}  // namespace kx4::test
