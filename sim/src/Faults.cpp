/*
 * Guards one FaultSettings with a mutex so faults can be read and changed from any thread.
 */
#include <kx4sim/Faults.h>

#include <QMutexLocker>

namespace kx4sim {

FaultSettings Faults::get() const
{
    QMutexLocker lock(&mutex_);
    return settings_;
}

void Faults::set(const FaultSettings &settings)
{
    QMutexLocker lock(&mutex_);
    settings_ = settings;
}

void Faults::update(const std::function<void(FaultSettings &)> &change)
{
    QMutexLocker lock(&mutex_);
    change(settings_);
}

bool Faults::consume(int FaultSettings::*counter)
{
    QMutexLocker lock(&mutex_);
    int &left = settings_.*counter;
    if (left <= 0)
        return false;
    // A counted fault fires once per call while it is positive: 2 gives true, true, then false.
    --left;
    return true;
}

int Faults::takeAll(int FaultSettings::*counter)
{
    QMutexLocker lock(&mutex_);
    const int value = settings_.*counter;
    settings_.*counter = 0;
    return value;
}

}  // namespace kx4sim
