#include "TFlashWrRXCont.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace kx4 {
namespace {

constexpr qint64 kMaxBytesPerReadEvent = 1024;

const QString kSocketBusyText = QStringLiteral("ソケット処理中...");
const QString kErrorCaptionLog = QStringLiteral("ClientSocket Error");

}  // namespace

TFlashWrRXCont::TFlashWrRXCont(QObject* owner, LogPane* logMemo, const McuSettings& settings,
                               ControllerServices services)
    : QObject(owner),
      // 1. the socket component, inactive
      socket_(new QTcpSocket(this)),
      // 3. the log pane is kept, the MCU group copied
      logMemo_(logMemo),
      settings_(settings),
      keys_(std::move(services.keys)),
      network_(services.network),
      prompts_(services.prompts),
      ticks_(services.ticks)
{
    if (prompts_ == nullptr) {
        ownPrompts_ = std::make_unique<SilentPrompts>();
        prompts_ = ownPrompts_.get();
    }
    if (ticks_ == nullptr) {
        ownTicks_ = std::make_unique<SystemTickSource>();
        ticks_ = ownTicks_.get();
    }
    connect(socket_, &QTcpSocket::connected, this, &TFlashWrRXCont::ClientSocket1Connect);
    connect(socket_, &QTcpSocket::disconnected, this, &TFlashWrRXCont::ClientSocket1Disconnect);
    connect(socket_, &QTcpSocket::readyRead, this, &TFlashWrRXCont::ClientSocket1Read);
    connect(socket_, &QTcpSocket::errorOccurred, this, &TFlashWrRXCont::ClientSocket1Error);
    connect(socket_, &QTcpSocket::stateChanged, this, &TFlashWrRXCont::WakeWaiters);

    // 2. link target zeroed and LastMessage empty (member initialisers).
    // 4. target device and address window.
    image_.SelectTargetDevice(settings_.fCPUType, settings_.fROMSize);
    // 5. reader state and display switches (member initialisers).
    // 6. the image, all 0xFF and not loaded.
    image_.ClearImage();
}

TFlashWrRXCont::~TFlashWrRXCont()
{
    socket_->abort();
}

void TFlashWrRXCont::ApplySettings(const McuSettings& settings)
{
    settings_ = settings;
    image_.SelectTargetDevice(settings_.fCPUType, settings_.fROMSize);
}

void TFlashWrRXCont::WriteLog(const QString& text, bool force)
{
    AppendLogLine(logMemo_, text, force, fDispDebugInfo != 0);
}

void TFlashWrRXCont::ShowLastMessage()
{
    prompts_->ShowError(LastMessage);
}

int TFlashWrRXCont::ElapsedTimer(int mode, std::uint32_t timeoutMs)
{
    switch (mode) {
    case 0:
        stopwatchStart_ = ticks_->NowMs();
        return 1;
    case 1:
        if (cancelled_) {
            return 1;
        }
        return TicksSince(stopwatchStart_, ticks_->NowMs()) >= timeoutMs ? 1 : 0;
    default:
        return 0;
    }
}

void TFlashWrRXCont::PumpEvents()
{
    QCoreApplication::processEvents();
}

void TFlashWrRXCont::PumpAndWait()
{
    const int headBefore = ring_.Head();
    const auto stateBefore = socket_->state();
    QCoreApplication::processEvents();
    if (ring_.Head() != headBefore || socket_->state() != stateBefore) {
        return;
    }
    // A local loop that the poll timer or the next arrival ends keeps the window
    // painting without adding the latency of a fixed sleep.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &TFlashWrRXCont::WakeWaiters, &loop, &QEventLoop::quit);
    timer.start(Timing().pollInterval);
    loop.exec();
}

bool TFlashWrRXCont::WaitRxBytes(int count, Millis timeout)
{
    for (;;) {
        // Bytes already there need no sleep, only a look at the event queue.
        if (RxAvailable() >= count) {
            PumpEvents();
        } else {
            PumpAndWait();
        }
        if (RxAvailable() >= count) {
            return true;
        }
        PumpEvents();
        if (ElapsedTimer(1, timeout) != 0) {
            return false;
        }
    }
}

namespace {
std::atomic<std::int64_t> g_pausedMs{0};
}

void TFlashWrRXCont::Pause(Millis duration)
{
    if (duration.count() > 0) {
        QThread::msleep(static_cast<unsigned long>(duration.count()));
        g_pausedMs += duration.count();
    }
}

Millis TFlashWrRXCont::PausedTotal()
{
    return Millis{g_pausedMs.load()};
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
}

int TFlashWrRXCont::OpenLink()
{
    ring_.Reset();
    const quint16 port = static_cast<quint16>(LinkTarget.ClientPort);
    const QString address = LinkTarget.IPAddress;
    if (IsLinkOpen()) {
        DropLink();
        WaitLinkState(0);
    }
    // A close that did not complete must not keep the socket from connecting anew.
    if (socket_->state() != QAbstractSocket::UnconnectedState) {
        socket_->abort();
    }
    if (cancelled_) {
        return 0;
    }
    socket_->connectToHost(address, port);
    return WaitLinkState(1);
}

int TFlashWrRXCont::WaitLinkState(int wanted)
{
    PumpEvents();
    if ((IsLinkOpen() ? 1 : 0) == wanted) {
        return 1;
    }
    prompts_->SetStatusText(kSocketBusyText);
    PumpEvents();
    ElapsedTimer(0, 0U);
    for (;;) {
        PumpAndWait();
        if ((IsLinkOpen() ? 1 : 0) == wanted) {
            return 1;
        }
        PumpAndWait();
        if (ElapsedTimer(1, Timing().linkTimeout) != 0) {
            return 0;
        }
    }
}

int TFlashWrRXCont::SendBytes(const QByteArray& bytes)
{
    return SendBytes(bytes, 0, 0);
}

int TFlashWrRXCont::SendBytes(const QByteArray& bytes, int maskFrom, int maskLength)
{
    ring_.Reset();
    if (!IsLinkOpen() || cancelled_) {
        return 0;
    }
    const qint64 sent = socket_->write(bytes);
    socket_->flush();
    if (fDispTxInfo != 0 && fDispDebugInfo != 0) {
        WriteLog(HexDumpMasked(QStringLiteral("TX: "), bytes, maskFrom, maskLength), false);
    }
    return sent > 0 ? static_cast<int>(sent) : 0;
}

void TFlashWrRXCont::SetLinkSpeed(int speedIndex)
{
    if (speedControl_ != nullptr) {
        speedControl_->SetLinkSpeed(speedIndex);
        return;
    }
    // Without a device-server control the link is still dropped, as callers expect.
    if (IsLinkOpen()) {
        DropLink();
        WaitLinkState(0);
    }
}

void TFlashWrRXCont::Cancel()
{
    cancelled_ = true;
    socket_->abort();
    emit WakeWaiters();
}

QString TFlashWrRXCont::FieldText(const QByteArray& field)
{
    const int end = static_cast<int>(field.indexOf('\0'));
    return QString::fromLatin1(end < 0 ? field : field.left(end));
}

TFlashWrRXCont::ExchangeScope::ExchangeScope(TFlashWrRXCont& owner)
    : owner_(owner), acquired_(!owner.exchangeRunning_)
{
    if (acquired_) {
        owner_.exchangeRunning_ = true;
    }
}

TFlashWrRXCont::ExchangeScope::~ExchangeScope()
{
    if (acquired_) {
        owner_.exchangeRunning_ = false;
    }
}

void TFlashWrRXCont::ClientSocket1Connect()
{
    // The socket's own state is what IsLinkOpen reports.
}

void TFlashWrRXCont::ClientSocket1Disconnect()
{
}

void TFlashWrRXCont::ClientSocket1Read()
{
    rereadQueued_ = false;
    const qint64 waiting = std::min(socket_->bytesAvailable(), kMaxBytesPerReadEvent);
    QByteArray chunk;
    int stored = 0;
    if (waiting > 0) {
        chunk = socket_->read(waiting);
        stored = ring_.Store(reinterpret_cast<const std::uint8_t*>(chunk.constData()),
                             static_cast<int>(chunk.size()));
    }
    // The dump is only built when it can be shown.
    if (fDispRecInfo != 0 && fDispDebugInfo != 0) {
        WriteLog(HexDump(QStringLiteral("RX: "), chunk.left(stored)), false);
    }
    // Qt signals readyRead once per arrival; bytes left in the socket get their own
    // read event, as the platform would raise it again.
    if (socket_->bytesAvailable() > 0 && !rereadQueued_) {
        rereadQueued_ = true;
        QMetaObject::invokeMethod(this, &TFlashWrRXCont::ReadRemaining, Qt::QueuedConnection);
    }
    if (!chunk.isEmpty()) {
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

void TFlashWrRXCont::ClientSocket1Error(QAbstractSocket::SocketError error)
{
    // Qt reports the peer's orderly close as an error as well; it is only the
    // disconnect, which IsLinkOpen already shows.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        return;
    }
    // Reported and suppressed: the caller's own wait runs into its time-out.
    WriteLog(kErrorCaptionLog, false);
}

}  // namespace kx4
