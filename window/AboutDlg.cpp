/*
 * Builds a modal About box of fixed size whose children sit at positions given in dialog units,
 * turned into pixels by the Dlu helpers, and closes it as accepted when OK is clicked.
 */
#include "AboutDlg.h"

#include <QLabel>
#include <QPushButton>

#include "AppIcon.h"
#include "BoardId.h"
#include "DialogUnits.h"
#include "Resources.h"
#include "Translate.h"

namespace quilvane {

CAboutDlg::CAboutDlg(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QTr("Quilvane", kAboutCaption.data()));
  setWindowIcon(AppIcon());
  setFixedSize(DluX(170), DluY(62));
  setModal(true);

  auto* icon = new QLabel(this);
  icon->setObjectName("aboutIcon");
  // An icon control takes the icon's own size, as the picture control does.
  icon->setPixmap(AppIconPixmap(32));
  icon->setGeometry(DluX(14), DluY(14), 32, 32);

  const std::string line = std::string(kAboutText) + std::string(kPackageVersion);
  auto* text = new QLabel(QString::fromStdString(line), this);
  text->setObjectName("aboutText");
  // A label left to itself guesses whether its text is markup; PlainText makes a character such as
  // < show as it stands.
  text->setTextFormat(Qt::PlainText);
  text->setGeometry(DluRect(42, 14, 114, 8));

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName("aboutOk");
  ok->setGeometry(DluRect(113, 41, 50, 14));
  ok->setDefault(true);
  ok->setAutoDefault(true);
  ok->setFocus();
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace quilvane
