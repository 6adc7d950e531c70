#pragma once
// The maker's details and web addresses, in one place: the About box and the
// Help menu take them from here. The addresses are placeholders under the
// reserved example domain until the real ones are known.

#include <QString>

namespace timer::product {

// Web pages opened by the Help menu and the About box.
inline const QString HelpPage = QStringLiteral("https://example.com/timer/help.html");
inline const QString MakerSite = QStringLiteral("https://example.com/");
inline const QString ShopPage = QStringLiteral("https://example.com/shop/");
// How the two link labels show the addresses.
inline const QString MakerSiteText = QStringLiteral("www.example.com");
inline const QString ShopPageText = QStringLiteral("example.com/shop");

// The About box.
inline const QString MakerName = QStringLiteral("鸿远科仪");
inline const QString Title = QStringLiteral("科仪-节拍开关仪功能设置软件");
inline const QString Version = QStringLiteral("版本号：QSX 5.66");
inline const QString RightsNotice = QStringLiteral("版权所有：鸿远科仪");
inline const QString Telephone = QStringLiteral("电话：000-00000000");
inline const QString Email = QStringLiteral("邮箱：support@example.com");
inline const QString SiteLabel = QStringLiteral("网址：");
inline const QString ShopLabel = QStringLiteral("网店：");
inline const QString Messenger = QStringLiteral("在线客服：support@example.com");
inline const QString Disclaimer =
    QStringLiteral("警告：下载前请断开控制器所接负载，确认程序无误后再投入运行。");
inline const QString MakerLine = QStringLiteral("鸿远科仪  节拍开关仪");

}  // namespace timer::product
