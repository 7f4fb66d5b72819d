/*
 * Builds the main window from a painted banner, the pages in tabs and three buttons whose ids go
 * to the window's logic. Pages start lazily: showing the window and changing the tab both lead to
 * ShowPage, which keeps one flag per page so that Initialise runs once. When a page signals that
 * the configuration was read anew, the same flags select the pages to reload. Closing goes through
 * reject, where the logic can keep the window open.
 */
#include "panel/PageMain.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "panel/DialogAbout.h"
#include "panel/PageAdvancedConfiguration.h"
#include "panel/PageBackupRestoreManagement.h"
#include "panel/PageBasicConfiguration.h"
#include "panel/PageDomainFilter.h"
#include "panel/PageRedirection.h"

namespace quovara {
namespace {

// The banner's size, 310 x 45 dialog units at the dialog's font.
constexpr QSize kBannerSize(542, 80);

// A globe: a blue disc with its meridians and parallels, for the icon and the banner.
void DrawGlobe(QPainter& painter, const QRectF& box) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The gradient's centre lies a fifth of the box up and left of the middle, so the disc looks lit
  // from there.
  QRadialGradient sea(box.center() - QPointF(box.width() / 5, box.height() / 5), box.width() * 0.7);
  sea.setColorAt(0, QColor(120, 190, 255));
  sea.setColorAt(1, QColor(20, 70, 160));
  painter.setBrush(sea);
  // Scales the outline with the globe but keeps it at least one pixel: a 15-pixel box would give
  // 0.6 and gets 1, a 64-pixel box gets about 2.7.
  const qreal line = std::max<qreal>(1.0, box.width() / 24);
  painter.setPen(QPen(QColor(10, 40, 100), line));
  painter.drawEllipse(box);
  painter.setPen(QPen(QColor(230, 240, 255, 190), line * 0.8));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(box.adjusted(box.width() * 0.3, 0, -box.width() * 0.3, 0));
  painter.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
  painter.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
  // The parallels lie a quarter of the height from the centre. On a circle of diameter 1 the half
  // chord there is sqrt(0.25 - 0.0625) = 0.433, so each end is inset by 0.5 - 0.433 = 0.067 to
  // meet the rim. Change both factors together.
  const qreal dy = box.height() * 0.25;
  const qreal dx = box.width() * 0.067;
  painter.drawLine(QPointF(box.left() + dx, box.center().y() - dy),
                   QPointF(box.right() - dx, box.center().y() - dy));
  painter.drawLine(QPointF(box.left() + dx, box.center().y() + dy),
                   QPointF(box.right() - dx, box.center().y() + dy));
  painter.restore();
}

}  // namespace

// The order in the braces is the tab order. The pages are created without a parent, and the tab
// widget adopts them when they are added.
PageMain::PageMain(PanelContext& context, QWidget* parent)
    : PageMain(context,
               {new PageBasicConfiguration(context), new PageAdvancedConfiguration(context),
                new PageDomainFilter(context), new PageRedirection(context),
                new PageBackupRestoreManagement(context)},
               parent) {}

PageMain::PageMain(PanelContext& context, std::vector<PanelPage*> pages, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      QtControls(static_cast<QWidget&>(*this)),
      context_(context),
      logic_(*this, context.config, context.prompts, context.system),
      pages_(std::move(pages)) {
  using Logic = MainWindowLogic;
  const WindowTable& table = Logic::Table();
  setWindowTitle(QString::fromUtf8(table.caption));
  setWindowIcon(WindowIcon());

  // The banner spans the window; its picture is drawn at its size when the window shows.
  banner_ = new QLabel(this);
  banner_->setObjectName(ControlName(1055));
  banner_->setFrameShape(QFrame::Box);
  banner_->setMinimumSize(kBannerSize);
  banner_->setFixedHeight(kBannerSize.height());
  banner_->setPixmap(Banner(banner_->contentsRect().size()));

  tabs_ = new QTabWidget(this);
  // Every tab's caption whole, as a property sheet shows them: the window widens instead.
  tabs_->setUsesScrollButtons(false);
  tabs_->setElideMode(Qt::ElideNone);
  for (PanelPage* page : pages_) {
    tabs_->addTab(page, page->Caption());
    connect(page, &PanelPage::ConfigurationReloaded, this, &PageMain::ReloadPages);
  }
  // Sized before the signal is connected, since ShowPage indexes the flags. Adding the first tab
  // already makes it current, but nothing listens yet; changes made before the window is visible
  // are ignored too, and showEvent then starts whichever tab is current.
  initialised_.assign(pages_.size(), false);
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (isVisible()) ShowPage(index);
  });

  auto* about = Named(new QPushButton(TableCaption(table, Logic::kIdAbout), this), Logic::kIdAbout);
  about->setDefault(true);
  auto* save = Named(new QPushButton(TableCaption(table, Logic::kIdSave), this), Logic::kIdSave);
  auto* exit = Named(new QPushButton(TableCaption(table, Logic::kIdExit), this), Logic::kIdExit);
  for (QPushButton* button : {about, save, exit}) button->setMinimumWidth(96);
  Route([this](int id) { logic_.OnCommand(id); });
  Wire(table);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(about);
  buttons->addStretch(1);
  buttons->addWidget(save);
  buttons->addWidget(exit);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(banner_);
  layout->addWidget(tabs_, 1);
  layout->addLayout(buttons);
  // Not resizable: the window keeps the size its contents ask for.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void PageMain::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The constructor drew the banner before the layout had given the label its width. The
  // comparison avoids painting it again on later shows at the same size.
  if (banner_->pixmap().size() != banner_->contentsRect().size()) {
    banner_->setPixmap(Banner(banner_->contentsRect().size()));
  }
  ShowPage(tabs_->currentIndex());
}

void PageMain::ShowPage(int index) {
  // Qt reports index -1 when there is no current tab, so the sign is tested before the cast, and
  // the range before the flag is read.
  if (index < 0 || static_cast<size_t>(index) >= pages_.size() || initialised_[index]) return;
  // Set before the call, so a tab change or show event arriving while Initialise runs does not
  // start it a second time.
  initialised_[index] = true;
  pages_[index]->Initialise();
}

void PageMain::ReloadPages() {
  // A page not shown yet reads the configuration when it is.
  for (size_t i = 0; i < pages_.size(); ++i) {
    // The page that sent the signal is reloaded as well, as its flag is set.
    if (initialised_[i]) pages_[i]->Reload();
  }
}

int PageMain::RunDialog(DialogLogic& dialog) {
  DialogAbout about(dialog, this);
  return context_.dialogs.RunDialog(about);
}

void PageMain::reject() {
  // Without the base call the dialog stays visible, and Qt then ignores the close event that led
  // here.
  if (logic_.MayClose()) QDialog::reject();
}

QIcon PageMain::WindowIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Inset by half a pixel so that a one-pixel outline, centred on the box's edge, stays inside
    // the pixmap: at size 16 it spans 0 to 16.
    DrawGlobe(painter, QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QPixmap PageMain::Banner(const QSize& size) {
  QPixmap pixmap(size);
  QPainter painter(&pixmap);
  QLinearGradient sky(0, 0, size.width(), 0);
  sky.setColorAt(0, QColor(16, 52, 120));
  sky.setColorAt(1, QColor(90, 160, 230));
  painter.fillRect(pixmap.rect(), sky);
  // At height 80 the globe is 64 with a margin of 8; the text starts at 64 + 16 + 8 = 88 and ends
  // 8 before the right edge. The title is then 32 pixels high and the subtitle 16.
  const qreal globe = size.height() * 0.8;
  const qreal margin = (size.height() - globe) / 2;
  DrawGlobe(painter, QRectF(margin, margin, globe, globe));
  painter.setPen(Qt::white);
  QFont title = painter.font();
  title.setPixelSize(std::max(10, size.height() * 2 / 5));
  title.setBold(true);
  painter.setFont(title);
  const QRectF text(globe + 2 * margin + 8, 0, size.width() - globe - 3 * margin - 8,
                    size.height() * 0.6);
  painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Quovara ISAPI Filter"));
  QFont subtitle = title;
  subtitle.setBold(false);
  subtitle.setPixelSize(std::max(8, size.height() / 5));
  painter.setFont(subtitle);
  painter.drawText(QRectF(text.left(), size.height() * 0.62, text.width(), size.height() * 0.3),
                   Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Control Panel"));
  return pixmap;
}

}  // namespace quovara
