#include "MaintenanceMenu.h"

#include "BootMenuCommands.h"

#include <QAction>
#include <QMenu>

#include <span>

namespace kx4 {
namespace {

enum class Row { Item, Separator, Submenu, SubmenuEnd };

struct MenuRow {
    Row kind;
    const char* name;                     // object name
    const char* caption;                  // UTF-8
    void (BootMenuCommands::*command)();  // what the item runs; nullptr: nothing
};

constexpr MenuRow Item(const char* name, const char* caption, void (BootMenuCommands::*command)())
{
    return {Row::Item, name, caption, command};
}
constexpr MenuRow Submenu(const char* name, const char* caption)
{
    return {Row::Submenu, name, caption, nullptr};
}
constexpr MenuRow kSeparator{Row::Separator, nullptr, nullptr, nullptr};
constexpr MenuRow kSubmenuEnd{Row::SubmenuEnd, nullptr, nullptr, nullptr};

using C = BootMenuCommands;

const MenuRow kCommandMenu[] = {
    Item("MnBitRate", "ビットレート合わせ込み", nullptr),
    Submenu("N4", "問い合わせコマンド"),
    Item("MnSupportDevice", "サポートデバイス", &C::SupportDevice),
    Item("MnDeviceSelect", "デバイス選択", &C::DeviceSelect),
    Item("MnClockInfo", "クロックモード問い合わせ", &C::ClockInfo),
    Item("MnSelectClockMode", "クロックモード選択", &C::SelectClockMode),
    Item("MnTeibaiInfo", "逓倍比問い合わせ", &C::TeibaiInfo),
    Item("MnGetClockInfo", "動作周波数問い合わせ", &C::GetClockInfo),
    Item("MnBootAreaInfo", "ブートモード領域情報問い合わせ", &C::BootAreaInfo),
    Item("MnUserAreaInfo", "ユーザ領域情報問い合わせ", &C::UserAreaInfo),
    Item("MnEraseBlockInfo", "消去ブロック情報問い合わせ", &C::UserAreaInfoAsEraseBlocks),
    Item("MnWriteSizeinfo", "書き込みサイズ問い合わせ", &C::WriteSizeInfo),
    Item("MnDataAreaChk", "データ領域有無問い合わせ", &C::DataAreaChk),
    Item("MnDataAreaInfo", "データ領域情報問い合わせ", &C::DataAreaInfo),
    Item("MnSelectBitRate", "新ビットレート選択", &C::SelectBitRate),
    Item("MnEraseStatusSet", "書き込み消去ステータス遷移", &C::EraseStatusSet),
    Item("MnBootProgInfo", "ブートプログラムステータス問い合わせ", &C::BootProgInfo),
    kSubmenuEnd,
    Item("MnRX210_IDCheck", "ID コードチェック", &C::IdCodeCheck),
    Submenu("N18", "プログラム / イレーズホストコマンド"),
    Item("MnSelUserBootArea", "ユーザブート領域書き込み選択", &C::SelUserBootArea),
    Item("MnSelUSerArea", "ユーザ領域書き込み選択", &C::SelUserArea),
    Item("MnWrite256Bytes", "256バイト書き込み", &C::EndProgramming),
    Item("MnSelErase", "消去選択", &C::SelErase),
    Item("MnBlockErase", "ブロック消去", &C::EndErasure),
    Item("MnMemRead", "メモリリード", &C::MemRead),
    Item("MnUserBootSumCheck", "ユーザブート領域サムチェック", &C::UserBootSumCheck),
    Item("MnUserAreaSumCheck", "ユーザ領域サムチェック", &C::UserAreaSumCheck),
    Item("MnDataSumCheck", "データ領域チェックサム", &C::DataSumCheck),
    Item("MnUserBootBlankCheck", "ユーザブート領域ブランクチェック", &C::UserBootBlankCheck),
    Item("MnUserAreaBlankCheck", "ユーザ領域ブランクチェック", &C::UserAreaBlankCheck),
    Item("MnReadLockBitStatus", "リードロックビットステータス", &C::ReadLockBitStatus),
    Item("MnProgLockBit", "ロックビットプログラム", &C::ProgLockBit),
    Item("MnEnLockBit", "ロックビット有効", &C::EnLockBit),
    Item("MnDisaLockBit", "ロックビット無効", &C::DisaLockBit),
    kSubmenuEnd,
    kSeparator,
    Item("MnReadSts", "ステータスリード", nullptr),
    Item("MnVer1", "バージョン情報", nullptr),
    kSeparator,
    Item("MnErase", "全イレーズ", nullptr),
    Item("MnClrSts", "ステータスクリア", nullptr),
    Item("MnIDCheck", "ＩＤチェック", &C::IdCodeCheck),
    kSeparator,
    Item("MnSetProgMode", "プログラムモードへ移行", nullptr),
    Item("MnSetReStart", "リスタート", nullptr),
    kSeparator,
    Item("MnCRC1", "CRC計算", nullptr),
    Item("MnCmdCheck", "コマンドチェック", &C::OpeningCommands),
};

const MenuRow kConfigMenu[] = {
    Item("MnSetCOMPort", "COMポートの設定...", nullptr),
    kSeparator,
    Submenu("OpenClose1", "Open/Close"),
    Item("Open1", "Open", nullptr),
    Item("Clsoe1", "Clsoe", &C::CloseComPort),
    kSubmenuEnd,
    Item("Rom1", "Romバージョン取得", &C::QueryRomVersion),
    Item("Boot1", "Bootモードへ", &C::EnterBootMode),
};

void AddRows(QMenu& top, std::span<const MenuRow> rows, const MaintenanceCommands& commands)
{
    QMenu* menu = &top;
    for (const MenuRow& row : rows) {
        switch (row.kind) {
            case Row::Separator:
                menu->addSeparator();
                break;
            case Row::Submenu:
                menu = top.addMenu(QString::fromUtf8(row.caption));
                menu->setObjectName(QString::fromLatin1(row.name));
                break;
            case Row::SubmenuEnd:
                menu = &top;
                break;
            case Row::Item: {
                QAction* action = AddMenuItem(*menu, row.name, QString::fromUtf8(row.caption));
                if (const auto command = row.command) {
                    QObject::connect(action, &QAction::triggered, &top,
                                     [commands, command] { (commands().*command)(); });
                }
                break;
            }
        }
    }
}

}  // namespace

QAction* AddMenuItem(QMenu& menu, const char* name, const QString& caption)
{
    QAction* action = menu.addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

void AddCommandMenuItems(QMenu& menu, const MaintenanceCommands& commands)
{
    AddRows(menu, kCommandMenu, commands);
}

void AddConfigMenuItems(QMenu& menu, const MaintenanceCommands& commands)
{
    AddRows(menu, kConfigMenu, commands);
}

}  // namespace kx4
