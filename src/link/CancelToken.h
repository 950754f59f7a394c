#pragma once

#include <QObject>

#include <atomic>

namespace kx4 {

// The operator's stop for one session (Ctrl-C, a terminal that went away, the
// window closed). Every wait and every fixed pause of the session watches it and
// ends at once when it is set; it is never cleared.
class CancelToken : public QObject {
    Q_OBJECT

public:
    void Cancel()
    {
        if (!cancelled_.exchange(true)) {
            emit Cancelled();
        }
    }
    bool IsCancelled() const { return cancelled_.load(); }

signals:
    // Ends the sleep of a wait or a pause that watches the token.
    void Cancelled();

private:
    std::atomic<bool> cancelled_{false};
};

// A wait or pause without a token (null) is never cancelled.
inline bool IsCancelled(const CancelToken* token)
{
    return token != nullptr && token->IsCancelled();
}

}  // namespace kx4
