#pragma once

#include <QStringList>

namespace kx4::test {

// What `update` prints for a R/W it updates without trouble.
inline const QStringList kUpdatedLog{"ROM Version : N468-1.00",
                                     "Find KX4 R/W ",
                                     "Module : N468     ",
                                     "",
                                     "",
                                     QStringLiteral("書込設定   : OK"),
                                     QStringLiteral("ID照合     : OK"),
                                     QStringLiteral("イレース   : OK"),
                                     QStringLiteral("ライト     : OK"),
                                     QStringLiteral("ベリファイ : OK"),
                                     "FLASH DATA : OK",
                                     "",
                                     "ROM Verision : N468-2.00",
                                     QStringLiteral("アップデートが正常に終了しました。"),
                                     ""};

}  // namespace kx4::test
