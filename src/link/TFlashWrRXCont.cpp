#include "TFlashWrRXCont.h"

#include "EventWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <algorithm>

#include <sys/socket.h>

namespace kx4 {
namespace {

const QString kErrorCaptionLog = QStringLiteral("ClientSocket Error");

bool ConnectAttemptEnded(const QTcpSocket& socket)
{
    return socket.state() == QAbstractSocket::UnconnectedState;
}

}  // namespace

TFlashWrRXCont::TFlashWrRXCont(QObject* owner, LogPane* logMemo, ControllerServices services)
    : QObject(owner),
      socket_(new QTcpSocket(this)),
      logMemo_(logMemo),
      keys_(std::move(services.keys)),
      display_(services.display),
      prompts_(services.prompts),
      ticks_(services.ticks),
      ring_(services.ring)
{
    if (prompts_ == nullptr) {
        ownPrompts_ = std::make_unique<SilentPrompts>();
        prompts_ = ownPrompts_.get();
    }
    if (ticks_ == nullptr) {
        ownTicks_ = std::make_unique<SystemTickSource>();
        ticks_ = ownTicks_.get();
    }
    if (ring_ == nullptr) {
        ownRing_ = std::make_unique<RxRing>();
        ring_ = ownRing_.get();
    }
    connect(socket_, &QTcpSocket::readyRead, this, &TFlashWrRXCont::ClientSocket1Read);
    connect(socket_, &QTcpSocket::errorOccurred, this, &TFlashWrRXCont::ClientSocket1Error);
    connect(socket_, &QTcpSocket::stateChanged, this, &TFlashWrRXCont::WakeWaiters);
    connect(socket_, &QTcpSocket::connected, this, &TFlashWrRXCont::WatchForResets);
}

TFlashWrRXCont::~TFlashWrRXCont()
{
    socket_->abort();
}

void TFlashWrRXCont::WriteLog(const QString& text, bool force)
{
    AppendLogLine(logMemo_, text, force, display_.fDispDebugInfo != 0);
}

void TFlashWrRXCont::PumpEvents()
{
    QCoreApplication::processEvents();
}

bool TFlashWrRXCont::WaitRxBytes(int count, const Deadline& deadline)
{
    const auto ready = [&] { return RxAvailable() >= count; };
    if (rxWaitBusy_) {
        EventWait nested;
        nested.WakeOn(this, &TFlashWrRXCont::WakeWaiters);
        nested.StopOn(&cancel_);
        return nested.Until(ready, deadline);
    }
    if (rxWait_ == nullptr) {
        rxWait_ = std::make_unique<EventWait>();
        rxWait_->WakeOn(this, &TFlashWrRXCont::WakeWaiters);
        rxWait_->StopOn(&cancel_);
    }
    rxWaitBusy_ = true;
    const bool arrived = rxWait_->Until(ready, deadline);
    rxWaitBusy_ = false;
    return arrived;
}

bool TFlashWrRXCont::IsLinkOpen() const
{
    return socket_->state() == QAbstractSocket::ConnectedState;
}

void TFlashWrRXCont::DropLink()
{
    if (socket_->state() != QAbstractSocket::UnconnectedState) {
        socket_->disconnectFromHost();
    }
    WaitLinkState(false);
}

int TFlashWrRXCont::OpenLink()
{
    ring_->Reset();
    if (IsLinkOpen()) {
        DropLink();
    }
    // A close that did not complete must not keep the socket from connecting anew.
    if (socket_->state() != QAbstractSocket::UnconnectedState) {
        socket_->abort();
    }
    if (Cancelled()) {
        return 0;
    }
    Stamp(LinkStage::ConnectStarted);
    bool open = ConnectOnce();
    // Right after a setup write a refusal may be the device server restarting its
    // channel: it takes connects again shortly. Before any, nothing listens there.
    for (int retry = 0; !open && retry < Timing().connectRetries && switchedSinceOpen_ &&
                        lastFailure_.kind == LinkFailureKind::Refused && !Cancelled();
         ++retry) {
        Pause(Timing().connectRetryPause, &cancel_);
        socket_->abort();
        open = !Cancelled() && ConnectOnce();
    }
    Stamp(LinkStage::ConnectEnded);
    if (open) {
        switchedSinceOpen_ = false;
    }
    return open ? 1 : 0;
}

bool TFlashWrRXCont::ConnectOnce()
{
    lastFailure_ = {};
    socket_->connectToHost(linkTarget_.IPAddress, static_cast<quint16>(linkTarget_.ClientPort));
    const bool open = WaitLinkState(true);
    if (!open && !lastFailure_.Failed() && !Cancelled()) {
        NoteFailure({LinkFailureKind::TimedOut, {}});
    }
    return open;
}

void TFlashWrRXCont::NoteFailure(const LinkFailure& failure)
{
    lastFailure_ = failure;
    WriteLog(QStringLiteral("Socket : %1 (%2:%3)")
                 .arg(LinkFailureText(failure), linkTarget_.IPAddress)
                 .arg(linkTarget_.ClientPort),
             false);
}

LinkFailure TFlashWrRXCont::ProbeLinkTarget()
{
    QTcpSocket probe;
    EventWait wait;
    wait.WakeOn(&probe, &QTcpSocket::stateChanged);
    wait.StopOn(&cancel_);
    probe.connectToHost(linkTarget_.IPAddress, static_cast<quint16>(linkTarget_.ClientPort));
    const bool connected = wait.Until([&] { return probe.state() == QAbstractSocket::ConnectedState; },
                                      DeadlineIn(Timing().linkTimeout), [&] { return ConnectAttemptEnded(probe); });
    if (!connected) {
        if (Cancelled()) {
            return {};
        }
        return ConnectAttemptEnded(probe) ? LinkFailureOf(probe.error(), probe.errorString())
                                          : LinkFailure{LinkFailureKind::TimedOut, {}};
    }
    // A device server that serves another client accepts the connect, then closes or
    // resets it shortly; one that keeps it for the hold time is free.
    const bool turnedAway =
        wait.Until([&] { return probe.state() != QAbstractSocket::ConnectedState; }, DeadlineIn(Timing().inUseHold));
    if (!turnedAway) {
        // An orderly close: the device server is ready for the next connect at once.
        probe.disconnectFromHost();
        wait.Until([&] { return probe.state() == QAbstractSocket::UnconnectedState; }, DeadlineIn(Timing().inUseHold));
    }
    probe.abort();
    return turnedAway ? LinkFailure{LinkFailureKind::InUse, {}} : LinkFailure{};
}

LinkFailure TFlashWrRXCont::ClaimLinkTarget()
{
    if (targetClaimed_ || Cancelled()) {
        return {};
    }
    if (IsLinkOpen()) {
        DropLink();
    }
    LinkFailure failure = ProbeLinkTarget();
    targetClaimed_ = !failure.Failed() && !Cancelled();
    if (failure.Failed()) {
        NoteFailure(failure);
    }
    return failure;
}

bool TFlashWrRXCont::WaitLinkState(bool open)
{
    PumpEvents();
    if (IsLinkOpen() == open) {
        return true;
    }
    prompts_->SetStatusText(tr("ソケット処理中..."));
    EventWait wait;
    wait.WakeOn(this, &TFlashWrRXCont::WakeWaiters);
    wait.StopOn(&cancel_);
    // A connect that failed has ended: nothing more comes of it (the reason is noted).
    const auto connectFailed = [&] { return open && lastFailure_.Failed() && ConnectAttemptEnded(*socket_); };
    return wait.Until([&] { return IsLinkOpen() == open; }, DeadlineIn(Timing().linkTimeout), connectFailed);
}

int TFlashWrRXCont::SendBytes(const QByteArray& bytes, int maskFrom, int maskLength)
{
    ring_->Reset();
    if (!IsLinkOpen() || Cancelled()) {
        return 0;
    }
    if (probe_ != nullptr) {
        probe_->Sending(LinkProbe::NowNs(), bytes);
    }
    sending_ = true;
    const qint64 sent = socket_->write(bytes);
    socket_->flush();
    sending_ = false;
    if (display_.fDispTxInfo != 0 && display_.fDispDebugInfo != 0) {
        WriteLog(HexDumpMasked(QStringLiteral("TX: "), bytes, maskFrom, maskLength), false);
    }
    return sent > 0 ? static_cast<int>(sent) : 0;
}

SpeedSwitchResult TFlashWrRXCont::SetLinkSpeed(SpeedIndex speed)
{
    Stamp(LinkStage::SpeedSwitchStarted);
    if (IsLinkOpen()) {
        DropLink();
    }
    // Without an answer the device server keeps its speed: the caller decides.
    SpeedSwitchResult result = SpeedSwitchResult::Switched;
    if (Cancelled()) {
        result = SpeedSwitchResult::NotWritten;
    } else if (speedControl_ != nullptr) {
        // The claim comes between the setup query's answer and the write, so that
        // nothing else can come between the look and the write but the short pause.
        result = speedControl_->SwitchSerialSpeed(speed, linkTarget_.IPAddress,
                                                  [this] { return !ClaimLinkTarget().Failed(); });
    }
    switchedSinceOpen_ = switchedSinceOpen_ || result == SpeedSwitchResult::Switched;
    Stamp(LinkStage::SpeedSwitchEnded);
    return result;
}

void TFlashWrRXCont::Cancel()
{
    cancel_.Cancel();
    socket_->abort();
    emit WakeWaiters();
}

void TFlashWrRXCont::ClientSocket1Read()
{
    rereadQueued_ = false;
    const qint64 waiting = std::min(socket_->bytesAvailable(), kMaxBytesPerReadEvent);
    int taken = 0;
    int stored = 0;
    if (waiting > 0) {
        taken = static_cast<int>(std::max<qint64>(0, socket_->read(readBuffer_.data(), waiting)));
        stored = ring_->Store(reinterpret_cast<const std::uint8_t*>(readBuffer_.data()), taken);
        if (probe_ != nullptr) {
            probe_->Received(LinkProbe::NowNs(), taken);
        }
    }
    // The dump is only built when it can be shown.
    if (display_.fDispRecInfo != 0 && display_.fDispDebugInfo != 0) {
        WriteLog(HexDump(QStringLiteral("RX: "), QByteArray(readBuffer_.data(), stored)), false);
    }
    // Qt signals readyRead once per arrival; bytes left in the socket get their own
    // read event, as the platform would raise it again.
    if (socket_->bytesAvailable() > 0 && !rereadQueued_) {
        rereadQueued_ = true;
        QMetaObject::invokeMethod(this, &TFlashWrRXCont::ReadRemaining, Qt::QueuedConnection);
    }
    if (taken > 0) {
        emit WakeWaiters();
    }
}

void TFlashWrRXCont::ReadRemaining()
{
    rereadQueued_ = false;
    if (socket_->bytesAvailable() > 0) {
        ClientSocket1Read();
    }
}

void TFlashWrRXCont::WatchForResets()
{
    socketFailed_ = false;
    // The read notifier belongs to Qt's socket engine, a child of the socket.
    const qintptr descriptor = socket_->socketDescriptor();
    for (QSocketNotifier* notifier : socket_->findChildren<QSocketNotifier*>()) {
        if (notifier->type() == QSocketNotifier::Read && notifier->socket() == descriptor) {
            notifier->removeEventFilter(this);
            notifier->installEventFilter(this);
        }
    }
}

bool TFlashWrRXCont::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::SockAct) {
        const auto* notifier = qobject_cast<QSocketNotifier*>(watched);
        int pending = 0;
        socklen_t length = sizeof pending;
        if (notifier != nullptr &&
            ::getsockopt(static_cast<int>(notifier->socket()), SOL_SOCKET, SO_ERROR, &pending, &length) == 0 &&
            pending != 0) {
            socketFailed_ = true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TFlashWrRXCont::ClientSocket1Error(QAbstractSocket::SocketError error)
{
    // Qt reports the peer's orderly close as an error as well; it is only the
    // disconnect, which IsLinkOpen already shows. A reset or a failed send is not.
    if (error == QAbstractSocket::RemoteHostClosedError && !socketFailed_ && !sending_) {
        return;
    }
    // Reported and suppressed: the caller's own wait sees the link closed.
    WriteLog(kErrorCaptionLog, false);
    NoteFailure(LinkFailureOf(error, socket_->errorString()));
}

}  // namespace kx4
