#pragma once
// The About box: the program's icon, the product and application names, the version and the
// company, with an OK button (Enter and Escape both close it).

#include <QDialog>

namespace quillon::shell {

inline constexpr char kProductName[] = "Quillon Configurator";
inline constexpr char kApplicationName[] = "Quillon";
inline constexpr char kProductVersion[] = "3.8";
inline constexpr char kCompanyName[] = "VORLANT";

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);
};

}  // namespace quillon::shell
