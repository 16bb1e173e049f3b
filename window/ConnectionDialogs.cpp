/*
 * Runs two modal dialogs and hands back what the user settled in them: a serial port's path, or a
 * pair of waiting times. Each dialog lives on the stack and owns its widgets, so the values are
 * read after exec() returns and before the function ends. The port list shows composed lines while
 * the bare path travels in the item's user role, so the wording can change without changing the
 * result.
 */
#include "ConnectionDialogs.h"
#include "Translate.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quilvane {

// Name "COM3", description "USB Serial" and serial "A1" give "COM3  —  USB Serial  —  serial A1"
// untranslated; an empty part leaves out its dash as well.
QString PortLine(const SerialPortEntry& entry, const QString& boardPath) {
  QString line = QString::fromStdString(entry.name);
  if (!entry.description.empty()) line += QStringLiteral("  —  ") + QString::fromStdString(entry.description);
  if (!entry.serialNumber.empty()) {
    // Both places are filled in one pass, so a "%2" inside a description is not taken for a
    // placeholder.
    line = QTr("Quilvane", "%1  —  serial %2").arg(line, QString::fromStdString(entry.serialNumber));
  }
  if (!boardPath.isEmpty() && QString::fromStdString(entry.name) == boardPath) line = QTr("Quilvane", "%1  (the board)").arg(line);
  return line;
}

std::optional<QString> ChoosePort(QWidget* parent, const SerialPortList& ports, const QString& boardPath,
                                  const QString& lastPort) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("connectDialog"));
  dialog.setWindowTitle(QTr("Quilvane", "Connect to"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QTr("Quilvane", "Serial ports (the one chosen is probed and used if it is the board):")));
  auto* list = new QListWidget(&dialog);
  for (const SerialPortEntry& e : ports.Entries()) {
    auto* item = new QListWidgetItem(PortLine(e, boardPath), list);
    item->setData(Qt::UserRole, QString::fromStdString(e.name));
  }
  // This row carries no path, so accepting it ends in the empty-path return below.
  if (list->count() == 0) new QListWidgetItem(QTr("Quilvane", "No serial ports."), list);
  list->setCurrentRow(0);
  // The first row stays chosen when the last port is empty or no longer listed.
  for (int row = 0; row < list->count(); ++row) {
    if (!lastPort.isEmpty() && list->item(row)->data(Qt::UserRole).toString() == lastPort) list->setCurrentRow(row);
  }
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  dialog.resize(560, 300);
  if (dialog.exec() != QDialog::Accepted || list->currentItem() == nullptr) return std::nullopt;
  const QString path = list->currentItem()->data(Qt::UserRole).toString();
  if (path.isEmpty()) return std::nullopt;
  return path;
}

bool EditFetchBounds(QWidget* parent, BlockWaitBounds& bounds) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("fetchDialog"));
  dialog.setWindowTitle(QTr("Quilvane", "Fetch wait"));
  auto* form = new QFormLayout(&dialog);
  auto* idle = new QSpinBox(&dialog);
  // The range comes before the value: a new spin box ends at 99 and would cut a larger value down
  // to that.
  idle->setRange(BlockWaitBounds::kLeastMs, BlockWaitBounds::kMostMs);
  idle->setSuffix(QStringLiteral(" ms"));
  idle->setValue(bounds.idleMs);
  auto* total = new QSpinBox(&dialog);
  total->setRange(BlockWaitBounds::kLeastMs, BlockWaitBounds::kMostMs);
  total->setSuffix(QStringLiteral(" ms"));
  total->setValue(bounds.totalMs);
  form->addRow(QTr("Quilvane", "Give up after a silence of"), idle);
  form->addRow(QTr("Quilvane", "Give up after a total of"), total);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  // The caller's bounds are written here alone, so cancelling leaves them as they were.
  bounds = {idle->value(), total->value()};
  return true;
}

}  // namespace quilvane
