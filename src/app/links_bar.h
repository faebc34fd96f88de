#pragma once
#include <QWidget>

namespace kestrano::app {

class PageHost;

inline constexpr const char* DESKTOP_GUIDE_PATH = "/tools/bni/kestrano/desktop-guide.php";
inline constexpr const char* DOWNLOAD_PATH = "/tools/bni/kestrano/download.php";

// The bottom line of the sign-in screen and the dashboard: the version, "檢查更新",
// "使用說明" and "下載最新版".
class LinksBar : public QWidget {
  Q_OBJECT

 public:
  LinksBar(PageHost& host, QWidget* parent);
};

}  // namespace kestrano::app
