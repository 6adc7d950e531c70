#pragma once
// What the program and timerctl say when a program passes the checks and at
// the end of a download, as the tests expect them word for word.

#include <QString>

namespace timer {

inline const QString Passed = QStringLiteral("【确认提示！】设置数据已处理完毕，可以下载数据！");
inline const QString Completed =
    QStringLiteral("【数据通讯正常】数据下载已完成，请重新启动控制器！");
// No answer to the handshake.
inline const QString FailureA =
    QStringLiteral("【数据通信错误】请检查串口选择及连接是否正确，控制器是否开机！");
// A short answer, or a failure while sending the pages.
inline const QString FailureB =
    QStringLiteral("【数据通讯错误】数据通讯错误，请检查串口及是否开机！");

}  // namespace timer
