/*
 * Builds the hidden maintenance menus from two flat tables of rows and translates their texts
 * again when the language changes. AddRows walks a table in order, keeping a "current menu" that a
 * Submenu row moves to a new submenu of the top menu and a SubmenuEnd row moves back. Each item
 * and submenu keeps its untranslated source text in a property, and RetranslateMaintenanceItems
 * reads that property back. Clicks reach the session's BootMenuCommands through a lookup done at
 * click time, not through a reference taken when the menu is built.
 */
#include "MaintenanceMenu.h"

#include "BootMenuCommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <span>

namespace kx4 {
namespace {

// Separator and SubmenuEnd rows carry no name, caption or command; AddRows reads those fields only
// for Item and Submenu rows.
enum class Row { Item, Separator, Submenu, SubmenuEnd };

struct MenuRow {
    Row kind;
    const char* name;                     // object name
    const char* caption;                  // UTF-8, the Japanese source text
    // A pointer to a member function, called on whatever object the lookup returns at click time.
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
// Shared sentinel rows whose fields are all null.
constexpr MenuRow kSeparator{Row::Separator, nullptr, nullptr, nullptr};
constexpr MenuRow kSubmenuEnd{Row::SubmenuEnd, nullptr, nullptr, nullptr};

using C = BootMenuCommands;

// Each Submenu row must be closed by kSubmenuEnd before the next Submenu row. Submenus are always
// added to the top menu, so they nest one level only. Items between a Submenu row and its end go
// into that submenu, and the rest go into the top menu. A row with a null command still appears
// but does nothing when clicked. MnRX210_IDCheck and MnIDCheck both run IdCodeCheck.
const MenuRow kCommandMenu[] = {
    Item("MnBitRate", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "ビットレート合わせ込み"), nullptr),
    Submenu("N4", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "問い合わせコマンド")),
    Item("MnSupportDevice", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "サポートデバイス"), &C::SupportDevice),
    Item("MnDeviceSelect", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "デバイス選択"), &C::DeviceSelect),
    Item("MnClockInfo", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "クロックモード問い合わせ"), &C::ClockInfo),
    Item("MnSelectClockMode", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "クロックモード選択"), &C::SelectClockMode),
    Item("MnTeibaiInfo", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "逓倍比問い合わせ"), &C::TeibaiInfo),
    Item("MnGetClockInfo", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "動作周波数問い合わせ"), &C::GetClockInfo),
    Item("MnBootAreaInfo", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "ブートモード領域情報問い合わせ"),
         &C::BootAreaInfo),
    Item("MnUserAreaInfo", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "ユーザ領域情報問い合わせ"), &C::UserAreaInfo),
    Item("MnEraseBlockInfo", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "消去ブロック情報問い合わせ"),
         &C::UserAreaInfoAsEraseBlocks),
    Item("MnWriteSizeinfo", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "書き込みサイズ問い合わせ"), &C::WriteSizeInfo),
    Item("MnDataAreaChk", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "データ領域有無問い合わせ"), &C::DataAreaChk),
    Item("MnDataAreaInfo", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "データ領域情報問い合わせ"), &C::DataAreaInfo),
    Item("MnSelectBitRate", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "新ビットレート選択"), &C::SelectBitRate),
    Item("MnEraseStatusSet", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "書き込み消去ステータス遷移"),
         &C::EraseStatusSet),
    Item("MnBootProgInfo", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "ブートプログラムステータス問い合わせ"),
         &C::BootProgInfo),
    kSubmenuEnd,
    Item("MnRX210_IDCheck", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "ID コードチェック"), &C::IdCodeCheck),
    Submenu("N18", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "プログラム / イレーズホストコマンド")),
    Item("MnSelUserBootArea", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "ユーザブート領域書き込み選択"),
         &C::SelUserBootArea),
    Item("MnSelUSerArea", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "ユーザ領域書き込み選択"), &C::SelUserArea),
    Item("MnWrite256Bytes", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "256バイト書き込み"), &C::EndProgramming),
    Item("MnSelErase", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "消去選択"), &C::SelErase),
    Item("MnBlockErase", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "ブロック消去"), &C::EndErasure),
    Item("MnMemRead", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "メモリリード"), &C::MemRead),
    Item("MnUserBootSumCheck", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "ユーザブート領域サムチェック"),
         &C::UserBootSumCheck),
    Item("MnUserAreaSumCheck", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "ユーザ領域サムチェック"),
         &C::UserAreaSumCheck),
    Item("MnDataSumCheck", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "データ領域チェックサム"), &C::DataSumCheck),
    Item("MnUserBootBlankCheck", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "ユーザブート領域ブランクチェック"),
         &C::UserBootBlankCheck),
    Item("MnUserAreaBlankCheck", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "ユーザ領域ブランクチェック"),
         &C::UserAreaBlankCheck),
    Item("MnReadLockBitStatus", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "リードロックビットステータス"),
         &C::ReadLockBitStatus),
    Item("MnProgLockBit", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "ロックビットプログラム"), &C::ProgLockBit),
    Item("MnEnLockBit", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "ロックビット有効"), &C::EnLockBit),
    Item("MnDisaLockBit", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "ロックビット無効"), &C::DisaLockBit),
    kSubmenuEnd,
    kSeparator,
    Item("MnReadSts", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "ステータスリード"), nullptr),
    Item("MnVer1", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "バージョン情報"), nullptr),
    kSeparator,
    Item("MnErase", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "全イレーズ"), nullptr),
    Item("MnClrSts", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "ステータスクリア"), nullptr),
    Item("MnIDCheck", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "ＩＤチェック"), &C::IdCodeCheck),
    kSeparator,
    Item("MnSetProgMode", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "プログラムモードへ移行"), nullptr),
    Item("MnSetReStart", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "リスタート"), nullptr),
    kSeparator,
    Item("MnCRC1", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "CRC計算"), nullptr),
    Item("MnCmdCheck", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "コマンドチェック"), &C::OpeningCommands),
};

// Here the "Open/Close", "Open" and "Clsoe" captions are not marked for translation. Caption still
// passes them through translate, which returns the source text when no translation exists.
const MenuRow kConfigMenu[] = {
    Item("MnSetCOMPort", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "COMポートの設定..."), nullptr),
    kSeparator,
    Submenu("OpenClose1", "Open/Close"),
    Item("Open1", "Open", nullptr),
    Item("Clsoe1", "Clsoe", &C::CloseComPort),
    kSubmenuEnd,
    Item("Rom1", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "Romバージョン取得"), &C::QueryRomVersion),
    Item("Boot1", QT_TRANSLATE_NOOP("kx4::MaintenanceMenu", "Bootモードへ"), &C::EnterBootMode),
};

// The property that keeps an item's source text, so that a change of language can
// translate it again.
constexpr const char* kCaptionProperty = "kx4Caption";

// The context must match the one in the QT_TRANSLATE_NOOP marks, so that the extracted strings and
// the lookup agree. For an unmarked source, the same source is returned.
QString Caption(const char* source)
{
    return QCoreApplication::translate("kx4::MaintenanceMenu", source);
}

// `top` is both the root for every submenu and the context object for each click connection, so
// the connections end when `top` is destroyed.
void AddRows(QMenu& top, std::span<const MenuRow> rows, const MaintenanceCommands& commands)
{
    QMenu* menu = &top;
    for (const MenuRow& row : rows) {
        switch (row.kind) {
            case Row::Separator:
                menu->addSeparator();
                break;
            case Row::Submenu:
                // The submenu's text is translated now, and its source is stored on its menu
                // action. That action is among the parent menu's actions, which lets the
                // retranslation find it.
                menu = top.addMenu(Caption(row.caption));
                menu->setObjectName(QString::fromLatin1(row.name));
                menu->menuAction()->setProperty(kCaptionProperty, QByteArray(row.caption));
                break;
            case Row::SubmenuEnd:
                menu = &top;
                break;
            case Row::Item: {
                // The source is stored as bytes so that Caption can receive it again as const
                // char*.
                QAction* action = AddMenuItem(*menu, row.name, Caption(row.caption));
                action->setProperty(kCaptionProperty, QByteArray(row.caption));
                if (const auto command = row.command) {
                    // `commands` is copied into the lambda and called on each click. A session
                    // replaced after the menu was built is therefore the one that runs the
                    // command.
                    QObject::connect(action, &QAction::triggered, &top,
                                     [commands, command] { (commands().*command)(); });
                }
                break;
            }
        }
    }
}

}  // namespace

// The menu owns the new action. Object names are read as Latin-1, so they must be plain ASCII.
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

// Goes depth-first through submenus. Actions without the property, such as the window's own items
// or separators, return an empty byte array and keep their text.
void RetranslateMaintenanceItems(QMenu& menu)
{
    for (QAction* action : menu.actions()) {
        const QByteArray source = action->property(kCaptionProperty).toByteArray();
        if (!source.isEmpty()) {
            action->setText(Caption(source.constData()));
        }
        if (QMenu* submenu = action->menu()) {
            RetranslateMaintenanceItems(*submenu);
        }
    }
}

}  // namespace kx4
