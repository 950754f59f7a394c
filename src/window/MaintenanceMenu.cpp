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
    void (BootMenuCommands::*handler)();  // nullptr: the item does nothing
};

constexpr MenuRow Item(const char* name, const char* caption, void (BootMenuCommands::*handler)())
{
    return {Row::Item, name, caption, handler};
}
constexpr MenuRow Submenu(const char* name, const char* caption)
{
    return {Row::Submenu, name, caption, nullptr};
}
constexpr MenuRow kSeparator{Row::Separator, nullptr, nullptr, nullptr};
constexpr MenuRow kSubmenuEnd{Row::SubmenuEnd, nullptr, nullptr, nullptr};

using C = BootMenuCommands;

const MenuRow kCommandMenu[] = {
    Item("MnBitRate", "ビットレート合わせ込み", &C::MnBitRateClick),
    Submenu("N4", "問い合わせコマンド"),
    Item("MnSupportDevice", "サポートデバイス", &C::MnSupportDeviceClick),
    Item("MnDeviceSelect", "デバイス選択", &C::MnDeviceSelectClick),
    Item("MnClockInfo", "クロックモード問い合わせ", &C::MnClockInfoClick),
    Item("MnSelectClockMode", "クロックモード選択", &C::MnSelectClockModeClick),
    Item("MnTeibaiInfo", "逓倍比問い合わせ", &C::MnTeibaiInfoClick),
    Item("MnGetClockInfo", "動作周波数問い合わせ", &C::MnGetClockInfoClick),
    Item("MnBootAreaInfo", "ブートモード領域情報問い合わせ", &C::MnBootAreaInfoClick),
    Item("MnUserAreaInfo", "ユーザ領域情報問い合わせ", &C::MnUserAreaInfoClick),
    Item("MnEraseBlockInfo", "消去ブロック情報問い合わせ", &C::MnEraseBlockInfoClick),
    Item("MnWriteSizeinfo", "書き込みサイズ問い合わせ", &C::MnWriteSizeinfoClick),
    Item("MnDataAreaChk", "データ領域有無問い合わせ", &C::MnDataAreaChkClick),
    Item("MnDataAreaInfo", "データ領域情報問い合わせ", &C::MnDataAreaInfoClick),
    Item("MnSelectBitRate", "新ビットレート選択", &C::MnSelectBitRateClick),
    Item("MnEraseStatusSet", "書き込み消去ステータス遷移", &C::MnEraseStatusSetClick),
    Item("MnBootProgInfo", "ブートプログラムステータス問い合わせ", &C::MnBootProgInfoClick),
    kSubmenuEnd,
    Item("MnRX210_IDCheck", "ID コードチェック", &C::MnRX210_IDCheckClick),
    Submenu("N18", "プログラム / イレーズホストコマンド"),
    Item("MnSelUserBootArea", "ユーザブート領域書き込み選択", &C::MnSelUserBootAreaClick),
    Item("MnSelUSerArea", "ユーザ領域書き込み選択", &C::MnSelUSerAreaClick),
    Item("MnWrite256Bytes", "256バイト書き込み", &C::MnWrite256BytesClick),
    Item("MnSelErase", "消去選択", &C::MnSelEraseClick),
    Item("MnBlockErase", "ブロック消去", &C::MnBlockEraseClick),
    Item("MnMemRead", "メモリリード", &C::MnMemReadClick),
    Item("MnUserBootSumCheck", "ユーザブート領域サムチェック", &C::MnUserBootSumCheckClick),
    Item("MnUserAreaSumCheck", "ユーザ領域サムチェック", &C::MnUserAreaSumCheckClick),
    Item("MnDataSumCheck", "データ領域チェックサム", &C::MnDataSumCheckClick),
    Item("MnUserBootBlankCheck", "ユーザブート領域ブランクチェック", &C::MnUserBootBlankCheckClick),
    Item("MnUserAreaBlankCheck", "ユーザ領域ブランクチェック", &C::MnUserAreaBlankCheckClick),
    Item("MnReadLockBitStatus", "リードロックビットステータス", &C::MnReadLockBitStatusClick),
    Item("MnProgLockBit", "ロックビットプログラム", &C::MnProgLockBitClick),
    Item("MnEnLockBit", "ロックビット有効", &C::MnEnLockBitClick),
    Item("MnDisaLockBit", "ロックビット無効", &C::MnDisaLockBitClick),
    kSubmenuEnd,
    kSeparator,
    Item("MnReadSts", "ステータスリード", &C::MnReadStsClick),
    Item("MnVer1", "バージョン情報", &C::MnVer1Click),
    kSeparator,
    Item("MnErase", "全イレーズ", &C::MnEraseClick),
    Item("MnClrSts", "ステータスクリア", &C::MnClrStsClick),
    Item("MnIDCheck", "ＩＤチェック", &C::MnIDCheckClick),
    kSeparator,
    Item("MnSetProgMode", "プログラムモードへ移行", &C::MnSetProgModeClick),
    Item("MnSetReStart", "リスタート", &C::MnSetReStartClick),
    kSeparator,
    Item("MnCRC1", "CRC計算", &C::MnCRC1Click),
    Item("MnCmdCheck", "コマンドチェック", &C::MnCmdCheckClick),
};

const MenuRow kConfigMenu[] = {
    Item("MnSetCOMPort", "COMポートの設定...", nullptr),
    kSeparator,
    Submenu("OpenClose1", "Open/Close"),
    Item("Open1", "Open", nullptr),
    Item("Clsoe1", "Clsoe", &C::Clsoe1Click),
    kSubmenuEnd,
    Item("Rom1", "Romバージョン取得", &C::Rom1Click),
    Item("Boot1", "Bootモードへ", &C::Boot1Click),
};

void AddRows(QMenu& top, std::span<const MenuRow> rows, const MaintenanceHandlers& handlers)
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
                if (const auto handler = row.handler) {
                    QObject::connect(action, &QAction::triggered, &top,
                                     [handlers, handler] { (handlers().*handler)(); });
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

void AddCommandMenuItems(QMenu& menu, const MaintenanceHandlers& handlers)
{
    AddRows(menu, kCommandMenu, handlers);
}

void AddConfigMenuItems(QMenu& menu, const MaintenanceHandlers& handlers)
{
    AddRows(menu, kConfigMenu, handlers);
}

}  // namespace kx4
